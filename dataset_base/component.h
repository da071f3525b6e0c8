// The component owner tree: a component owns the components inserted into
// it and frees them, last first, when it is freed; any component may ask to
// be told when another one is freed (free notification).
//
// Ownership: an owner holds its components through std::unique_ptr; a
// component without owner is held by whoever made it. Notification pointers
// are borrowed and dropped when either side is freed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum TOperation { opInsert, opRemove };

// ComponentState bits.
enum TComponentStateBit : std::uint32_t {
  csLoading = 1u << 0,     // properties are being read from a stored form
  csReading = 1u << 1,
  csDesigning = 1u << 2,   // a designer edits the component
  csDestroying = 1u << 3,  // the destructor runs
};

class TComponent {
 public:
  TComponent() = default;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  // Tells every component that asked for free notification, then frees the
  // owned components from the last to the first.
  virtual ~TComponent();

  const std::string& Name() const { return name_; }
  // Renames the component (virtual so descendants can follow their name).
  virtual void SetName(const std::string& name) { name_ = name; }
  TComponent* Owner() const { return owner_; }
  std::uint32_t ComponentState() const { return state_; }
  bool HasState(TComponentStateBit bit) const { return (state_ & bit) != 0; }

  // Takes ownership of component; the owner and its components are told
  // (opInsert). Returns the component.
  TComponent* InsertComponent(std::unique_ptr<TComponent> component);
  // Makes a T owned by this component. Returns it.
  template <class T, class... Args>
  T* MakeOwned(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    InsertComponent(std::move(component));
    return raw;
  }
  // Gives up ownership of component (opRemove goes to the owner and its
  // components). REQUIRES: component is owned by this one.
  std::unique_ptr<TComponent> RemoveComponent(TComponent* component);
  // Frees a component: through its owner when it has one. REQUIRES: an
  // ownerless component is freed by whoever holds it, not here.
  static void Free(TComponent* component);

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const { return components_[index].get(); }
  // The owned component of that name (case-insensitive), or null.
  TComponent* FindComponent(const std::string& name) const;

  // component will be told (Notification opRemove) when this one is freed.
  void FreeNotification(TComponent* component);
  // Undoes FreeNotification.
  void RemoveFreeNotification(TComponent* component);

  // Marks the start of loading from a stored form; Loaded ends it.
  void BeginLoading() { state_ |= csLoading; }
  // Called after every property was read: clears csLoading.
  virtual void Loaded() { state_ &= ~csLoading; }
  void SetDesigning(bool designing);

 protected:
  // component was inserted into or removed from the owner, or freed.
  // Base: forgets a freed component and passes the news to the owned ones.
  virtual void Notification(TComponent* component, TOperation operation);

 private:

  std::string name_;
  TComponent* owner_ = nullptr;                             // borrowed
  std::vector<std::unique_ptr<TComponent>> components_;     // owned, in insertion order
  std::vector<TComponent*> free_notifies_;                  // told when this one is freed
  std::uint32_t state_ = 0;                                 // TComponentStateBit set
};

}  // namespace host

/*
 * Keeps the tree of owned components and the web of free notifications consistent while components
 * come and go. Insertion and removal set the owner pointer first and then send a Notification,
 * which runs down the tree below the owner. Free notification is kept as a pair of entries, one in
 * each component's list, so whichever side goes first can erase itself from the other. The
 * destructor serves those lists before it takes its own components apart.
 */
#include "dataset_base/component.h"

#include <algorithm>

#include "platform/casing.h"

namespace host {

namespace {

void Erase(std::vector<TComponent*>& list, TComponent* component) {
  list.erase(std::remove(list.begin(), list.end(), component), list.end());
}

}  // namespace

TComponent::~TComponent() {
  state_ |= csDestroying;
  // Copy: a component told may remove itself from the list.
  std::vector<TComponent*> told = free_notifies_;
  // Emptied before the calls below, so that a Notification coming back here finds no entry for a
  // component already being told.
  free_notifies_.clear();
  for (TComponent* other : told) {
    Erase(other->free_notifies_, this);
    other->Notification(this, opRemove);
  }
  // The list is read afresh on each turn, because freeing one component may remove others from it.
  while (!components_.empty()) {
    std::unique_ptr<TComponent> last = std::move(components_.back());
    components_.pop_back();
    last->owner_ = nullptr;
    // The descendant's destructor has already run, so this virtual call reaches the base
    // Notification and no override.
    Notification(last.get(), opRemove);
    last.reset();
  }
}

TComponent* TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  TComponent* raw = component.get();
  raw->owner_ = this;
  if (HasState(csDesigning)) raw->SetDesigning(true);
  components_.push_back(std::move(component));
  Notification(raw, opInsert);
  return raw;
}

std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent* component) {
  auto it = std::find_if(components_.begin(), components_.end(),
                         [component](const auto& owned) { return owned.get() == component; });
  // A component that is not owned here yields null and sends no notification.
  if (it == components_.end()) return nullptr;
  std::unique_ptr<TComponent> removed = std::move(*it);
  components_.erase(it);
  removed->owner_ = nullptr;
  Notification(component, opRemove);
  return removed;
}

void TComponent::Free(TComponent* component) {
  if (component == nullptr || component->owner_ == nullptr) return;
  std::unique_ptr<TComponent> removed = component->owner_->RemoveComponent(component);
  removed.reset();
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  // Both sides are compared in upper case, and the first match in insertion order wins.
  const std::string wanted = platform::UpperUtf8(name);
  for (const auto& component : components_) {
    if (platform::UpperUtf8(component->Name()) == wanted) return component.get();
  }
  return nullptr;
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  if (std::find(free_notifies_.begin(), free_notifies_.end(), component) == free_notifies_.end()) {
    free_notifies_.push_back(component);
  }
  // Both sides are told, so neither keeps a dangling pointer.
  if (std::find(component->free_notifies_.begin(), component->free_notifies_.end(), this) ==
      component->free_notifies_.end()) {
    component->free_notifies_.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  if (component == nullptr) return;
  Erase(free_notifies_, component);
  Erase(component->free_notifies_, this);
}

void TComponent::SetDesigning(bool designing) {
  if (designing) {
    state_ |= csDesigning;
  } else {
    state_ &= ~csDesigning;
  }
  for (const auto& component : components_) component->SetDesigning(designing);
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  if (operation == opRemove) Erase(free_notifies_, component);
  for (const auto& owned : components_) {
    // The component concerned is skipped, so it does not hear of its own insertion.
    if (owned.get() != component) owned->Notification(component, operation);
  }
}

}  // namespace host

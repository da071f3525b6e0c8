// The process's list of session components and its session lock.
#include "engine/dataset/components/session_list.h"

#include <algorithm>
#include <limits>

#include "engine/core/base/exception.h"
#include "engine/core/base/name_case.h"
#include "engine/dataset/components/session.h"

namespace qbx {

// Keeps the process's sessions in the order they were added and fixes the first one as the
// default. Sessions enter and leave through AddSession and RemoveSession, while one made by
// MakeDefaultSession is also held in owned_. List operations take list_lock_ for their own span
// only; the number pool relies on the session lock its callers hold. Destruction runs
// FreeSessions, which shuts sessions down from newest to oldest.
TQBXSessionList::~TQBXSessionList() { FreeSessions(); }

void TQBXSessionList::AddSession(TQBXSession& session) {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  // had_session_ is never reset, so a session added after the list has emptied does not become the
  // default.
  if (!had_session_) {
    had_session_ = true;
    default_ = &session;
    session.is_default_ = true;
  }
  sessions_.push_back(&session);
}

void TQBXSessionList::RemoveSession(TQBXSession& session) {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), &session), sessions_.end());
  // Once gone, the default session is not replaced: nothing else is "Default".
  if (default_ == &session) default_ = nullptr;
}

TQBXSession* TQBXSessionList::FindSession(const std::string& name) {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  if (name.empty()) return default_;
  for (TQBXSession* session : sessions_) {
    if (SameName(session->SessionName(), name)) return session;
  }
  return nullptr;
}

TQBXSession& TQBXSessionList::GetSession(const std::string& name) {
  TQBXSession* session = FindSession(name);
  if (session == nullptr) {
    throw EQBXException::CreateFmt(20002, "Invalid session name '%s'", {name});
  }
  return *session;
}

TQBXSession* TQBXSessionList::DefaultSession() {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  return default_;
}

std::vector<TQBXSession*> TQBXSessionList::List() {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  return sessions_;
}

int TQBXSessionList::Count() {
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  return static_cast<int>(sessions_.size());
}

TQBXSession& TQBXSessionList::MakeDefaultSession(const std::string& name) {
  std::unique_ptr<TQBXSession> session(new TQBXSession(nullptr, *this));
  session->SetSessionName(name);
  TQBXSession& made = *session;
  std::lock_guard<std::recursive_mutex> guard(list_lock_);
  owned_.push_back(std::move(session));
  return made;
}

void TQBXSessionList::FreeSessions() {
  // Works on a snapshot because a freed session leaves sessions_ during the loop. Going backwards
  // keeps the default session, the first added, until last, as sessions being freed hand databases
  // to it.
  const std::vector<TQBXSession*> sessions = List();
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
    std::unique_ptr<TQBXSession> adopted;
    {
      std::lock_guard<std::recursive_mutex> guard(list_lock_);
      auto owned = std::find_if(owned_.begin(), owned_.end(),
                                [&](const auto& candidate) { return candidate.get() == *it; });
      if (owned != owned_.end()) {
        adopted = std::move(*owned);
        owned_.erase(owned);
      }
    }
    // Outside the list lock: stopping closes databases under the session lock.
    if (adopted != nullptr) {
      adopted.reset();
    } else {
      (*it)->SetActive(false);
    }
  }
}

std::int32_t TQBXSessionList::TakeAutoNumber() {
  // Reuses the lowest gap before growing: with numbers 0 and 2 taken, the pool is {true, false,
  // true} and 1 is returned; with 0 to 2 all taken, 3 is appended.
  auto free = std::find(auto_numbers_.begin(), auto_numbers_.end(), false);
  if (free != auto_numbers_.end()) {
    *free = true;
    return static_cast<std::int32_t>(free - auto_numbers_.begin());
  }
  auto_numbers_.push_back(true);
  return static_cast<std::int32_t>(auto_numbers_.size() - 1);
}

void TQBXSessionList::ReleaseAutoNumber(std::int32_t number) {
  // A session without a number holds -1, which is ignored here along with numbers the pool never
  // reached.
  if (number >= 0 && static_cast<std::size_t>(number) < auto_numbers_.size()) {
    auto_numbers_[static_cast<std::size_t>(number)] = false;
  }
}

}  // namespace qbx

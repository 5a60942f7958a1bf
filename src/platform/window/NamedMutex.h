#pragma once

namespace windows::window {

/// A named mutex held for the object's lifetime: the single-instance guard of start-up
/// ("SPAM_FILTER_IS_ALREADY_RUNNING_NAME").
class NamedMutex {
  public:
    virtual ~NamedMutex();
    /// True when another holder had the name already, as Windows reports ERROR_ALREADY_EXISTS; this
    /// object then holds nothing.
    virtual bool alreadyExists() const = 0;
};

}  // namespace windows::window

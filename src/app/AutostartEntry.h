#pragma once

/// The entry that starts the program when the user logs in. Creating an entry that is already there
/// with the same content, or removing one that is not there, does nothing. Failures raise the file
/// layer's exceptions. User-interface thread only.
class AutostartEntry {
  public:
    virtual ~AutostartEntry();
    virtual void create() = 0;
    virtual void remove() = 0;
};

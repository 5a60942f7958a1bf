#pragma once

#include "platform/registry/Entry.h"

/// The entry that starts the program when the user logs in (windows::registry::CurrentUserRunEntryImpl
/// at run time).
using AutostartEntry = windows::registry::Entry;

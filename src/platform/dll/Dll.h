#pragma once

#include <string>

namespace windows::dll {

/// A loaded shared library (dlopen), freed on destruction. Keeps the file name it was given for its
/// failure texts. A name with a '/' is a path (relative ones to the current folder); a bare name is
/// searched the loader's way.
///
/// Loading raises exceptions::BadDllFormatException when the file is not a loadable ELF object of this
/// program's architecture (a text, another machine's or word size's library, a program or object
/// file), exceptions::DllExceptionImpl for every other failure (missing file, missing dependency,
/// unresolved symbols); looking up an export that is not there raises
/// exceptions::ProcNotFoundException. Move is not offered: the owner keeps the object where it built it.
class Dll {
  public:
    /// The texts of the exceptions, each followed by the system error text:
    /// kLoadFailedText + name + ".\n" (then the loader's message, if any, on a line of its own);
    /// kBadFormatText + name + kBadFormatTailText; kProcNotFoundText + name + " Proc: " + export + "\n".
    static constexpr const char* kLoadFailedText = "Couldn't load the dll: ";
    static constexpr const char* kBadFormatText = "The specified file (";
    static constexpr const char* kBadFormatTailText = ") is not a is not a valid Win32 application.\n";
    static constexpr const char* kProcNotFoundText = "Couldn't find the proc when getting it. Dll: ";

    explicit Dll(const std::string& fileName);
    ~Dll();
    Dll(const Dll&) = delete;
    Dll& operator=(const Dll&) = delete;

    /// The address of the export named `exportName`; never null.
    void* lookup(const std::string& exportName) const;

    /// lookup() as a pointer to a function of type FUNCTION.
    template <typename FUNCTION>
    FUNCTION* lookupFunction(const std::string& exportName) const {
        return reinterpret_cast<FUNCTION*>(lookup(exportName));
    }

    const std::string& fileName() const { return _fileName; }

  private:
    std::string _fileName;
    void* _module = nullptr;
};

}  // namespace windows::dll

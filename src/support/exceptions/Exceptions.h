/*
 * Builds the exception tree from one macro. Each class is only a name and a base, and it forwards
 * its text up to Exception, so the classes differ in type alone. A handler chooses among them by
 * catching a class or any of its ancestors; a catch of IOException, for instance, receives
 * LoadFileSharingViolationException three levels down.
 */
#pragma once

// The exception tree. Each row of EXCEPTIONS_CLASS names a class and its base; every class holds its
// text in the fixed buffer of Exception. Classes that carry more than a text (OpenProcessException,
// ProcessEnumeratorException and its two, KeyDoesNotExistException) are declared beside the module that
// raises them.

#include <string_view>

#include "support/exceptions/Exception.h"

namespace exceptions {

// Gives each class a public noexcept constructor from a string view, which Exception's protected
// one cannot offer. No fields are added, so copying copies only the text buffer. None of these
// classes takes an error code, so raiseSystemError hands them the text alone.
#define EXCEPTIONS_CLASS(Name, Base)                                  \
    class Name : public Base {                                        \
      public:                                                         \
        explicit Name(std::string_view text) noexcept : Base(text) {} \
    }

// Derived from Exception.
EXCEPTIONS_CLASS(RuntimeException, Exception);
// Only IllegalArgumentException and CommandLineConverterException sit below RuntimeException; a
// catch of RuntimeException misses IOException and every other direct child of Exception listed
// here.
EXCEPTIONS_CLASS(IOException, Exception);
EXCEPTIONS_CLASS(DllException, Exception);
EXCEPTIONS_CLASS(XMLException, Exception);
EXCEPTIONS_CLASS(ConfigException, Exception);
EXCEPTIONS_CLASS(RegistryException, Exception);
EXCEPTIONS_CLASS(CurrentDirectoryException, Exception);
EXCEPTIONS_CLASS(ExpandException, Exception);
EXCEPTIONS_CLASS(NumberFormatException, Exception);
EXCEPTIONS_CLASS(GuardException, Exception);
EXCEPTIONS_CLASS(GuiException, Exception);
EXCEPTIONS_CLASS(CreateMailInfoException, Exception);
EXCEPTIONS_CLASS(MailStorageException, Exception);
EXCEPTIONS_CLASS(TrainingDataConverterException, Exception);
EXCEPTIONS_CLASS(ClassifierException, Exception);
EXCEPTIONS_CLASS(DatabaseReaderException, Exception);
EXCEPTIONS_CLASS(StringHelperException, Exception);
EXCEPTIONS_CLASS(ConverterException, Exception);
EXCEPTIONS_CLASS(ATLRegularExpressionException, Exception);
EXCEPTIONS_CLASS(ProcessNameException, Exception);
EXCEPTIONS_CLASS(NameConverterException, Exception);
EXCEPTIONS_CLASS(ShellExecuteException, Exception);
EXCEPTIONS_CLASS(HotKeyException, Exception);
EXCEPTIONS_CLASS(StatusAreaException, Exception);
EXCEPTIONS_CLASS(ChangeWindowMessageFilterException, Exception);
EXCEPTIONS_CLASS(RegisterMessageException, Exception);
EXCEPTIONS_CLASS(ComInitializerException, Exception);
EXCEPTIONS_CLASS(MessageException, Exception);
EXCEPTIONS_CLASS(SelectException, Exception);
EXCEPTIONS_CLASS(ListControlException, Exception);
EXCEPTIONS_CLASS(IconHolderException, Exception);
EXCEPTIONS_CLASS(IconFromIdException, Exception);
EXCEPTIONS_CLASS(CouldNotLaunchInternetBrowserException, Exception);
EXCEPTIONS_CLASS(GetFolderPathException, Exception);
EXCEPTIONS_CLASS(CreateFolderException, Exception);
EXCEPTIONS_CLASS(DirectoryEnumeratorException, Exception);
EXCEPTIONS_CLASS(FileFinderException, Exception);
EXCEPTIONS_CLASS(FindFilesException, Exception);
EXCEPTIONS_CLASS(ModuleNameException, Exception);
EXCEPTIONS_CLASS(CouldNotGetWindowsVersion, Exception);

// Derived from RuntimeException.
EXCEPTIONS_CLASS(IllegalArgumentException, RuntimeException);

// Derived from IllegalArgumentException.
EXCEPTIONS_CLASS(CommandLineConverterException, IllegalArgumentException);

// Derived from IOException.
EXCEPTIONS_CLASS(LoadFileException, IOException);
// These share IOException with LoadFileException, so one IOException handler takes each of them
// and their descendants.
EXCEPTIONS_CLASS(SaveFileException, IOException);
EXCEPTIONS_CLASS(RemoveFileException, IOException);
EXCEPTIONS_CLASS(WindowsFileException, IOException);
EXCEPTIONS_CLASS(DriveEnumeratorException, IOException);

// Derived from LoadFileException.
EXCEPTIONS_CLASS(LoadFileExceptionImpl, LoadFileException);
// These two are siblings of LoadFileExceptionImpl, not below it: a catch of LoadFileExceptionImpl
// misses them, while a catch of LoadFileException takes all three.
EXCEPTIONS_CLASS(LoadFileSharingViolationException, LoadFileException);
EXCEPTIONS_CLASS(LoadFileLockedViolationException, LoadFileException);

// Derived from SaveFileException.
EXCEPTIONS_CLASS(SaveFileExceptionImpl, SaveFileException);

// Derived from WindowsFileException.
EXCEPTIONS_CLASS(FileVersionException, WindowsFileException);
// Two levels below IOException, by way of WindowsFileException.
EXCEPTIONS_CLASS(CouldNotGetWindowsDirectoryException, WindowsFileException);

// Derived from DllException.
EXCEPTIONS_CLASS(DllExceptionImpl, DllException);
EXCEPTIONS_CLASS(BadDllFormatException, DllException);
EXCEPTIONS_CLASS(ProcNotFoundException, DllException);

// Derived from XMLException.
EXCEPTIONS_CLASS(DocumentException, XMLException);
// Each XML class sits directly under XMLException, so none of them catches another.
EXCEPTIONS_CLASS(NodeException, XMLException);
EXCEPTIONS_CLASS(NodeListException, XMLException);
EXCEPTIONS_CLASS(ElementException, XMLException);
EXCEPTIONS_CLASS(ValidateException, XMLException);

// Derived from ConfigException.
EXCEPTIONS_CLASS(XMLConfigException, ConfigException);

// Derived from RegistryException.
EXCEPTIONS_CLASS(RegistryExceptionImpl, RegistryException);
// The specific registry classes are siblings of RegistryExceptionImpl; put their handlers before
// one for RegistryException, which would otherwise take them first.
EXCEPTIONS_CLASS(RegistryKeyNotFoundException, RegistryException);
EXCEPTIONS_CLASS(RegistryValueNotFoundException, RegistryException);
EXCEPTIONS_CLASS(RegistryAccessDeniedException, RegistryException);
EXCEPTIONS_CLASS(RegistryUnexpectedTypeException, RegistryException);
EXCEPTIONS_CLASS(RegistryAscii0Exception, RegistryException);

// Derived from CurrentDirectoryException.
EXCEPTIONS_CLASS(GetCurrentDirectoryException, CurrentDirectoryException);
// Get and set failures share CurrentDirectoryException, so one handler can take both.
EXCEPTIONS_CLASS(SetCurrentDirectoryException, CurrentDirectoryException);

// Derived from ExpandException.
EXCEPTIONS_CLASS(ExpandingException, ExpandException);
EXCEPTIONS_CLASS(BufferExpandException, ExpandException);

#undef EXCEPTIONS_CLASS

}  // namespace exceptions

#include "app/FolderRoutedSaveFile.h"

#include <utility>

FolderRoutedSaveFile::FolderRoutedSaveFile(std::string folder, io::filesystem::SaveFile& inside,
                                           io::filesystem::SaveFile& elsewhere)
    : _folderPrefix(std::move(folder)), _inside(inside), _elsewhere(elsewhere) {
    if (_folderPrefix.empty() || _folderPrefix.back() != '/') {
        _folderPrefix += '/';
    }
}

void FolderRoutedSaveFile::save(const std::string& path, const io::filesystem::Bytes& bytes, int mode) {
    // Directly inside the folder only: a name with a further '/' is not one of its files.
    const bool inside = path.size() > _folderPrefix.size() &&
                        path.compare(0, _folderPrefix.size(), _folderPrefix) == 0 &&
                        path.find('/', _folderPrefix.size()) == std::string::npos;
    (inside ? _inside : _elsewhere).save(path, bytes, mode);
}

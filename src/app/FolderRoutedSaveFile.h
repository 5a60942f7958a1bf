#pragma once

#include <string>

#include "support/io/SaveFile.h"

/// Saves files inside one folder with one saver and every other file with another. Start-up gives the
/// Training Arena store one of these: its copies of delivered mail go to the training folder through a
/// saver that does not wait for the disk (the e-mail program waits for every copy), while its training
/// history, which holds the user's own marks, goes through the synced saver. Holds references to both
/// savers, which outlive it; UI thread.
class FolderRoutedSaveFile : public io::filesystem::SaveFile {
  public:
    FolderRoutedSaveFile(std::string folder, io::filesystem::SaveFile& inside,
                         io::filesystem::SaveFile& elsewhere);

    void save(const std::string& path, const io::filesystem::Bytes& bytes, int mode = kReplace) override;

  private:
    std::string _folderPrefix;
    io::filesystem::SaveFile& _inside;
    io::filesystem::SaveFile& _elsewhere;
};

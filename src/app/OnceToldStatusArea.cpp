/*
 * Wraps a tray icon so that a failing add is reported once per user. The first StatusAreaException
 * writes a marker file and rethrows, while an existing marker turns later failures into a silent
 * return.
 */
#include "app/OnceToldStatusArea.h"

#include <utility>

#include "support/exceptions/Exceptions.h"

OnceToldStatusArea::OnceToldStatusArea(windows::window::StatusArea& icon, std::string markerPath,
                                       io::filesystem::ExistsFile& exists, io::filesystem::SaveFile& saver)
    : _icon(icon), _markerPath(std::move(markerPath)), _exists(exists), _saver(saver) {}

void OnceToldStatusArea::add() {
    try {
        _icon.add();
    } catch (const exceptions::StatusAreaException&) {
        if (_exists.exists(_markerPath)) {
            return;
        }
        // A marker that cannot be written only means the user is told again next time.
        try {
            const std::string text = "The user was told that this session has no tray host.\n";
            _saver.save(_markerPath, io::filesystem::Bytes(text.begin(), text.end()));
        } catch (const exceptions::Exception&) {
        }
        // Rethrows the original exception even after writing the marker, so this first failure
        // still reaches the caller.
        throw;
    }
}

#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/io/Bytes.h"

// GMime's own declarations of its two tree types, so that this header needs no GMime header.
typedef struct _GMimeObject GMimeObject;
typedef struct _GMimeMessage GMimeMessage;

namespace windows::com::message {

/// The walks over GMime's tree of one message that MessageImpl's operations share: which parts are body
/// and which are attachments, a part's decoded content and text, the raw header values, emptying a
/// part, and reading bytes into a tree. MessageImpl's class comment gives the rules; this is where they
/// are carried out. Functions on pointers the caller owns; only the two that build a message return a
/// new reference. Platform-internal (MessageImpl only); one message on one thread at a time.
class MimeTree {
  public:
    /// One node of the body-part tree: its parent (null for the root) and whether it is an attachment.
    struct Part {
        GMimeObject* object;
        GMimeObject* parent;
        bool attachment;
    };

    /// What the parser makes of `content`; null when it cannot read a message there. A new reference.
    static GMimeMessage* constructMessage(std::string_view content);
    /// The message in `content`; what the parser cannot read as one is kept as a message without header
    /// fields whose text body is the bytes. A new reference, never null.
    static GMimeMessage* parseMessage(std::string_view content);

    /// Pre-order list of the parts, with the attachment rule of MessageImpl. The parts of an attachment
    /// are not listed: it is handled as a whole.
    static std::vector<Part> partsOf(GMimeMessage* message);
    /// Children before their parent, every part of the tree, attachment or not.
    static void walkPostOrder(GMimeObject* object, const std::function<void(GMimeObject*)>& visit);

    /// The first body part (not an attachment) of the given text subtype, as UTF-8; nullopt without one.
    static std::optional<std::string> bodyText(GMimeMessage* message, const char* subtype);
    /// The charset of the message's first text part: header text without a label is mostly in it.
    static std::string textCharset(GMimeMessage* message);
    /// The unfolded raw values of the message's header fields called `name`, in message order.
    static std::vector<std::string> rawHeaders(GMimeMessage* message, const char* name);
    /// The file name a part declares, decoded: the disposition's "filename", else the type's "name".
    static std::string fileName(GMimeObject* object);
    /// A part's content with its transfer encoding undone.
    static io::filesystem::Bytes decodedContent(GMimeObject* object);
    /// The object (a whole message, a part) written out as bytes.
    static io::filesystem::Bytes written(GMimeObject* object);

    /// Empties a part's content, an attached message or a multipart's list of parts.
    static void emptyPart(GMimeObject* object);
    /// multipart/alternative, digest, mixed or related.
    static bool isContainerType(GMimeObject* object);
    static bool isBase64(GMimeObject* object);
};

}  // namespace windows::com::message

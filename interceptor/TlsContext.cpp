/*
 * Builds the OpenSSL client context used for upstream connections: TLS 1.2 or later, peer
 * verification, and either the system trust store or a given CA file. Library errors are turned
 * into text for the ProxyError thrown when setup fails.
 */
#include "interceptor/TlsContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "interceptor/ProxyError.h"

namespace interceptor {
namespace {

// A fixed text stands in when the queue is empty, so the message never ends in a blank reason.
std::string openSslErrorText() {
    const auto text = TlsContext::takeErrorText();
    return text.empty() ? "unknown TLS library error" : text;
}

}  // namespace

std::string TlsContext::takeErrorText() {
    char text[256] = "";
    // Only the oldest code is formatted. ERR_clear_error then drops the rest, so a later call does
    // not report stale errors.
    if (const unsigned long code = ERR_get_error(); code != 0) {
        ERR_error_string_n(code, text, sizeof text);
    }
    ERR_clear_error();
    return text;
}

TlsContext::TlsContext(const std::string& caFile) : _context(SSL_CTX_new(TLS_client_method())) {
    if (_context == nullptr) {
        throw ProxyError(ProxyError::Kind::kFailed, "the TLS library could not start: " + openSslErrorText());
    }
    SSL_CTX_set_min_proto_version(_context, TLS1_2_VERSION);
    SSL_CTX_set_verify(_context, SSL_VERIFY_PEER, nullptr);
    const int loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(_context)
                                      : SSL_CTX_load_verify_locations(_context, caFile.c_str(), nullptr);
    if (loaded != 1) {
        const auto text = "the trust store " + (caFile.empty() ? std::string("of the system") : caFile) +
                          " could not be loaded: " + openSslErrorText();
        // The destructor does not run when the constructor throws, so the context must be freed
        // here first.
        SSL_CTX_free(_context);
        throw ProxyError(ProxyError::Kind::kFailed, text);
    }
}

TlsContext::~TlsContext() {
    SSL_CTX_free(_context);
}

}  // namespace interceptor

/*
 * Maps a libcurl result code to a fixed English sentence through one switch. The transport puts
 * that sentence into its exception when it knows nothing more exact: FailureError first tries the
 * texts that name the limit or the certificate problem behind a failure. Labels without a sentence
 * of their own share the return at the end. The results are string literals, so the pointer stays
 * valid and the caller frees nothing.
 */
#include "soap/http/CurlErrorTexts.h"

#include <curl/curl.h>

namespace soap {

// No default label: a libcurl upgrade that adds result codes makes the
// compiler list the new ones here (-Wswitch), so each gets its own text.
const char* CurlErrorText(int code)
{
    // The parameter is a plain int so that users of the header need no curl.h; the cast back to
    // the enum is what lets the compiler check the labels.
    switch (static_cast<CURLcode>(code)) {
    // Judge turns CURLE_OK without a complete response head into CURLE_GOT_NOTHING before it
    // builds an error, so this text does not describe such a call.
    case CURLE_OK:
        return "The operation completed successfully";
    // SetURL already refuses schemes other than http and https with a message of its own, before a
    // transfer starts.
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "The URL does not use a recognized protocol";
    // Also raised by the transport itself, when Open gets no easy handle.
    case CURLE_FAILED_INIT:
        return "The network transfer could not be initialized";
    case CURLE_URL_MALFORMAT:
        return "The URL is invalid";
    case CURLE_NOT_BUILT_IN:
        return "The requested feature is not available in the network library";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "The proxy server name or address could not be resolved";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "The server name or address could not be resolved";
    case CURLE_COULDNT_CONNECT:
        return "A connection with the server could not be established";
    // Judge borrows this code for a response whose Content-Type is absent or longer than
    // MaxContentTypeLength.
    case CURLE_WEIRD_SERVER_REPLY:
        return "The server returned an invalid or unrecognized response";
    case CURLE_REMOTE_ACCESS_DENIED:
        return "The server denied access to the requested resource";
    // Prepare limits transfers to http and https, so the FTP codes, and the LDAP, TFTP and RTSP
    // ones below, are not expected from this transport. They are listed because -Wswitch asks for
    // a label for each enumerator.
    case CURLE_FTP_ACCEPT_FAILED:
        return "The server could not open a data connection";
    case CURLE_FTP_WEIRD_PASS_REPLY:
        return "The server returned an unexpected reply to the password";
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return "The server did not open a data connection in time";
    case CURLE_FTP_WEIRD_PASV_REPLY:
        return "The server returned an unexpected reply to the passive mode request";
    case CURLE_FTP_WEIRD_227_FORMAT:
        return "The server returned an invalid passive mode address";
    case CURLE_FTP_CANT_GET_HOST:
        return "The address of the data connection could not be resolved";
    case CURLE_HTTP2:
        return "An error occurred in the HTTP/2 framing layer";
    case CURLE_FTP_COULDNT_SET_TYPE:
        return "The transfer mode could not be set on the server";
    // Judge looks at the status first: a 404 whose body breaks off is reported as a 404, not with
    // this text.
    case CURLE_PARTIAL_FILE:
        return "The connection was closed before the whole response was received";
    case CURLE_FTP_COULDNT_RETR_FILE:
        return "The server could not send the requested file";
    case CURLE_QUOTE_ERROR:
        return "The server rejected a command";
    // libcurl gives this code when CURLOPT_FAILONERROR is set, which Prepare does not do; Judge
    // reports error statuses from the response head instead.
    case CURLE_HTTP_RETURNED_ERROR:
        return "The server returned an error status";
    // A callback that takes fewer bytes than it was given ends the transfer with this code. When
    // OnHeader or OnBody did so over a size limit, FailureError names that limit instead.
    case CURLE_WRITE_ERROR:
        return "The received data could not be stored";
    case CURLE_UPLOAD_FAILED:
        return "The server refused the upload";
    case CURLE_READ_ERROR:
        return "The data to send could not be read";
    // Prepare raises this when the header list cannot grow. Before the response head is complete,
    // FailureError reads the same code as a head that is too large.
    case CURLE_OUT_OF_MEMORY:
        return "Not enough memory is available to complete this operation";
    // The fallback for a time-out that FailureError cannot assign to the head, idle, connect or
    // call limit.
    case CURLE_OPERATION_TIMEDOUT:
        return "The operation timed out";
    case CURLE_FTP_PORT_FAILED:
        return "The server rejected the active mode request";
    case CURLE_FTP_COULDNT_USE_REST:
        return "The server could not resume the transfer";
    case CURLE_RANGE_ERROR:
        return "The server does not support the requested range";
    case CURLE_HTTP_POST_ERROR:
        return "The request body could not be sent";
    case CURLE_SSL_CONNECT_ERROR:
        return "A secure connection with the server could not be established";
    case CURLE_BAD_DOWNLOAD_RESUME:
        return "The download could not be resumed";
    case CURLE_FILE_COULDNT_READ_FILE:
        return "The file could not be read";
    case CURLE_LDAP_CANNOT_BIND:
        return "The directory server rejected the login";
    case CURLE_LDAP_SEARCH_FAILED:
        return "The directory search failed";
    case CURLE_FUNCTION_NOT_FOUND:
        return "A required function was not found";
    // OnProgress returning 1 leads here. Judge changes the code to a time-out when a time limit
    // was the reason, and raises EAbort when the call was aborted.
    case CURLE_ABORTED_BY_CALLBACK:
        return "The operation was aborted";
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return "A network library function was called with an invalid argument";
    case CURLE_INTERFACE_FAILED:
        return "The requested network interface could not be used";
    // Prepare does not turn on redirect following, so a 3xx answer reaches Judge as a status.
    case CURLE_TOO_MANY_REDIRECTS:
        return "The request was redirected too many times";
    case CURLE_UNKNOWN_OPTION:
        return "An unknown option was passed to the network library";
    case CURLE_SETOPT_OPTION_SYNTAX:
        return "An option passed to the network library is malformed";
    // Judge also chooses this code when libcurl reports success but no final head arrived.
    case CURLE_GOT_NOTHING:
        return "The server closed the connection without sending a response";
    case CURLE_SSL_ENGINE_NOTFOUND:
        return "The requested cryptographic engine was not found";
    case CURLE_SSL_ENGINE_SETFAILED:
        return "The cryptographic engine could not be selected";
    case CURLE_SEND_ERROR:
        return "The data could not be sent to the server";
    case CURLE_RECV_ERROR:
        return "The data could not be received from the server";
    case CURLE_SSL_CERTPROBLEM:
        return "The client certificate could not be used";
    case CURLE_SSL_CIPHER:
        return "The requested encryption cipher could not be used";
    // Used when CertificateCause finds no cause to name.
    case CURLE_PEER_FAILED_VERIFICATION:
        return "The server certificate could not be verified";
    case CURLE_BAD_CONTENT_ENCODING:
        return "The response uses an unrecognized content encoding";
    // FailureError replaces this with a text that states the limit in bytes.
    case CURLE_FILESIZE_EXCEEDED:
        return "The response exceeds the allowed size";
    case CURLE_USE_SSL_FAILED:
        return "The server does not support the required secure connection";
    // Concerns a body that must go out twice, as in an authentication round; OnSeek does the
    // rewinding for bodies above MaxSinglePostSize.
    case CURLE_SEND_FAIL_REWIND:
        return "The request could not be sent again";
    case CURLE_SSL_ENGINE_INITFAILED:
        return "The cryptographic engine could not be initialized";
    case CURLE_LOGIN_DENIED:
        return "The login request was denied";
    case CURLE_TFTP_NOTFOUND:
        return "The file was not found on the server";
    case CURLE_TFTP_PERM:
        return "The server denied permission for the file";
    case CURLE_REMOTE_DISK_FULL:
        return "The server is out of disk space";
    case CURLE_TFTP_ILLEGAL:
        return "The server reported an illegal operation";
    case CURLE_TFTP_UNKNOWNID:
        return "The server reported an unknown transfer identifier";
    case CURLE_REMOTE_FILE_EXISTS:
        return "The file already exists on the server";
    case CURLE_TFTP_NOSUCHUSER:
        return "The server reported an unknown user";
    // With CAFile set, that file is the one libcurl tries to load.
    case CURLE_SSL_CACERT_BADFILE:
        return "The file of trusted certificate authorities could not be read";
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return "The requested resource was not found on the server";
    case CURLE_SSH:
        return "An error occurred in the secure shell layer";
    case CURLE_SSL_SHUTDOWN_FAILED:
        return "The secure connection could not be closed properly";
    case CURLE_AGAIN:
        return "The connection is not ready; try again";
    case CURLE_SSL_CRL_BADFILE:
        return "The certificate revocation list could not be read";
    case CURLE_SSL_ISSUER_ERROR:
        return "The issuer of the server certificate could not be verified";
    case CURLE_FTP_PRET_FAILED:
        return "The server rejected the transfer preparation command";
    case CURLE_RTSP_CSEQ_ERROR:
        return "The streaming server sent a mismatched sequence number";
    case CURLE_RTSP_SESSION_ERROR:
        return "The streaming server sent a mismatched session identifier";
    case CURLE_FTP_BAD_FILE_LIST:
        return "The file list from the server could not be read";
    case CURLE_CHUNK_FAILED:
        return "A part of the transfer could not be processed";
    case CURLE_NO_CONNECTION_AVAILABLE:
        return "No connection is available";
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return "The server's public key does not match the expected key";
    case CURLE_SSL_INVALIDCERTSTATUS:
        return "The revocation status of the server certificate is invalid";
    case CURLE_HTTP2_STREAM:
        return "An error occurred in an HTTP/2 stream";
    case CURLE_RECURSIVE_API_CALL:
        return "The network library was called from inside its own callback";
    case CURLE_AUTH_ERROR:
        return "The authentication with the server failed";
    case CURLE_HTTP3:
        return "An error occurred in the HTTP/3 layer";
    case CURLE_QUIC_CONNECT_ERROR:
        return "A QUIC connection with the server could not be established";
    // A tunnel refused with 407 does not end here: Judge treats it as a challenge or reports it as
    // a status.
    case CURLE_PROXY:
        return "The proxy server refused or failed the connection";
    case CURLE_SSL_CLIENTCERT:
        return "The server requires a client certificate";
    case CURLE_UNRECOVERABLE_POLL:
        return "The connection could not be monitored";
    // Placeholders that keep the numbering of the enum; they are named only to satisfy the
    // compiler's check.
    case CURLE_OBSOLETE20:
    case CURLE_OBSOLETE24:
    case CURLE_OBSOLETE29:
    case CURLE_OBSOLETE32:
    case CURLE_OBSOLETE40:
    case CURLE_OBSOLETE44:
    case CURLE_OBSOLETE46:
    case CURLE_OBSOLETE50:
    case CURLE_OBSOLETE51:
    case CURLE_OBSOLETE57:
    case CURLE_OBSOLETE62:
    case CURLE_OBSOLETE75:
    case CURLE_OBSOLETE76:
    // The end marker of the enum, not a result.
    case CURL_LAST:
        break;
    }
    // Kept outside the switch, so that a number without a label also gets a text and callers never
    // see a null pointer.
    return "Unknown network transfer error";
}

} // namespace soap

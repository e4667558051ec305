/*
 * Sorts an escaped exception by rethrowing it and shows at most one modal box for it. A
 * soap::Exception passes through ErrorBoxText; any other object except soap::EAbort passes through
 * ApplicationErrorText, which names its class, the module and an address. Both boxes are widgets,
 * so HandleException belongs on the window's thread.
 */
#include "app/ApplicationErrors.h"

#include "app/ApplicationTitle.h"
#include "app/ApplicationTexts.h"
#include "soap/base/Format.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#define TORVEXA_RETURN_ADDRESS() __builtin_return_address(0)
#elif defined(_MSC_VER)
#include <intrin.h>
#define TORVEXA_RETURN_ADDRESS() _ReturnAddress()
#else
#define TORVEXA_RETURN_ADDRESS() nullptr
#endif

namespace app {

namespace {

std::string Demangled(const char* name)
{
#if defined(__GNUC__) || defined(__clang__)
    int status = 0;
    // With no buffer passed in, the demangler allocates one with malloc, so it has to be released
    // with free, not delete. When it fails, the raw name is used.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && readable)
        return readable.get();
#endif
    return name;
}

// Only inside a catch block: the class of the object being handled.
std::string CurrentExceptionClass()
{
#if defined(__GNUC__) || defined(__clang__)
    if (const std::type_info* type = abi::__cxa_current_exception_type())
        return Demangled(type->name());
#endif
    return "unknown";
}

// The innermost message wins, as long as it says something.
const std::string* InnermostMessage(const soap::Exception& error)
{
    // Recurses one nesting level per call. An empty inner message falls back to this level's own,
    // and a nested object of another type ends the search.
    const std::string* inner = nullptr;
    try {
        std::rethrow_if_nested(error);
    } catch (const soap::Exception& nested) {
        inner = InnermostMessage(nested);
    } catch (...) {
    }
    return inner && !inner->empty() ? inner : &error.Message();
}

std::string ModuleName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
}

void ShowErrorBox(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    // Qt would otherwise guess the format and could render a message that looks like markup as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowApplicationError(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(app::texts::ApplicationErrorCaption),
                    QString::fromStdString(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    // This box has no parent window, so it is told to block the whole application.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

std::string ErrorBoxText(const soap::Exception& error)
{
    std::string text = *InnermostMessage(error);
    // Compared as unsigned bytes, so a UTF-8 tail counts as above ".": "kapalı" gets a full stop,
    // "Dur!" does not, and "Neden?" becomes "Neden?.".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string ApplicationErrorText(std::string_view className, std::string_view module, const void* where)
{
    // Two hex digits per byte and the terminating zero: 17 characters for an 8-byte pointer, where
    // 0x401A2B prints as 0000000000401A2B.
    char address[2 * sizeof(void*) + 1];
    std::snprintf(address, sizeof address, "%0*llX", static_cast<int>(2 * sizeof(void*)),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(where)));
    // The address goes in first, so a "%p" in a class or module name stays as it is.
    const std::string_view text = app::texts::ExceptionInModule;
    const std::size_t at = text.find("%p");
    std::string pattern(text.substr(0, at));
    pattern.append(address).append(text.substr(at + 2));
    return soap::Format(pattern, {className, module, std::string_view{}, std::string_view{}});
}

void HandleException(std::exception_ptr error)
{
    if (!error)
        return;
    // Must be read in this function itself: it is the address HandleException returns to, and a
    // helper function would yield its own caller's.
    const void* where = TORVEXA_RETURN_ADDRESS();
    try {
        std::rethrow_exception(error);
    } catch (const soap::EAbort&) {
    } catch (const soap::Exception& e) {
        ShowErrorBox(ErrorBoxText(e));
    } catch (const std::exception& e) {
        // The reference keeps the dynamic type, so typeid names the class thrown and not
        // std::exception.
        ShowApplicationError(ApplicationErrorText(Demangled(typeid(e).name()), ModuleName(), where));
    } catch (...) {
        ShowApplicationError(ApplicationErrorText(CurrentExceptionClass(), ModuleName(), where));
    }
}

} // namespace app

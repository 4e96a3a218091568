// HTML import must read or refuse any bytes within its limits without
// fetching anything; our own fragment of the result must import again.
#include "platform/HtmlCodec.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {

void ensureApplication()
{
    // QTextDocument needs fonts, so a GUI application on the offscreen platform.
    static QGuiApplication *app = nullptr;
    if (app || QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "html_fuzz";
    static char *argv[] = {name, nullptr};
    app = new QGuiApplication(argc, argv);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ensureApplication();
    const auto text = qs::html::read(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!text.ok())
        return 0;
    qs::html::ImportLimits roomy;
    roomy.maxBytes = qsizetype(1) << 40;
    if (!qs::html::read(qs::html::writeFragment(*text), roomy).ok())
        std::abort();
    return 0;
}

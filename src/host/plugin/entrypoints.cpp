// The four functions the host calls. Nothing else of the library is visible to the host
// (hidden visibility, static libraries' symbols made local, and the version script
// exports.map); no C++ exception ever crosses this boundary.
#include "host/datamodule.h"
#include "framework/services.h"
#include "host/library.h"
#include "host/pluginapi.h"
#include "screens.h"

#include "db/error.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>

#define KORVO_EXPORT __attribute__((visibility("default")))

namespace {

// Loading the library: the shared objects exist as soon as the host has loaded it. A
// host without a QApplication gets them at the first call instead.
struct LoadAtStart {
    LoadAtStart()
    {
        try {
            if (qobject_cast<QApplication*>(QCoreApplication::instance())) host::loadLibrary();
        } catch (...) {
        }
    }
} g_loadAtStart;

QString messageOf(const std::exception& e)
{
    if (const auto* k = dynamic_cast<const korvo::Error*>(&e)) return k->message();
    return QString::fromUtf8(e.what());
}

void reportToHost(KorvoDbHandle* handle, const QString& message)
{
    if (!handle || !handle->errorMessage || handle->errorCapacity == 0) return;
    QByteArray text = message.toUtf8();
    if (size_t(text.size()) >= handle->errorCapacity) {
        text.truncate(qsizetype(handle->errorCapacity - 1));
        // Do not end in the middle of a UTF-8 sequence.
        while (!text.isEmpty() && (quint8(text.back()) & 0xC0) == 0x80) text.chop(1);
        if (!text.isEmpty() && (quint8(text.back()) & 0x80)) text.chop(1);
    }
    std::memcpy(handle->errorMessage, text.constData(), size_t(text.size()));
    handle->errorMessage[text.size()] = '\0';
}

int32_t openScreen(QWidget* (*create)(QWidget*), uint8_t modal)
{
    try {
        host::loadLibrary();
        QWidget* screen = create(host::Application->ownerWindow());
        host::ExibeTela(screen, modal != 0);
        return 0;
    } catch (const std::exception& e) {
        framework::handleError(e);
    } catch (...) {
        framework::handleError(korvo::Error(QStringLiteral("Erro desconhecido.")));
    }
    return 1;
}

} // namespace

extern "C" {

KORVO_EXPORT int32_t DBSync(int32_t, KorvoDbHandle* handle, int32_t)
{
    try {
        if (!handle || handle->version != KORVO_DB_HANDLE_VERSION || !handle->connectionName)
            throw korvo::Error(QStringLiteral("O sistema não entregou uma conexão válida."));
        host::synchronize(QString::fromUtf8(handle->connectionName), static_cast<QWidget*>(handle->ownerWindow));
        return 0;
    } catch (const std::exception& e) {
        reportToHost(handle, messageOf(e));
    } catch (...) {
        reportToHost(handle, QStringLiteral("Erro desconhecido."));
    }
    return 1;
}

KORVO_EXPORT int32_t Ex_F_ApuracaoContabil(int32_t, uint8_t modal)
{
    return openScreen(&host::plugin::createApuracaoContabil, modal);
}

KORVO_EXPORT int32_t Ex_F_Historico(int32_t, uint8_t modal)
{
    return openScreen(&host::plugin::createHistorico, modal);
}

KORVO_EXPORT void LibExit(void)
{
    try {
        host::unloadLibrary();
    } catch (...) {
    }
}

} // extern "C"

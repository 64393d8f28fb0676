#pragma once
/* The boundary between the host program and the plug-in library libapuracao.so.
 *
 * The library exports, with C linkage, exactly these four functions; the host calls
 * DBSync once, then the screen entries as often as the user opens a screen, then
 * LibExit before it unloads the library. Every call happens on the host's user-interface
 * thread, after the host has created its QApplication.
 *
 * The database handle is the name of a Qt SQL connection that the host process has
 * open (QSqlDatabase::database(name)); the plug-in runs all its queries on it and never
 * closes it. The plug-in reports a failure of DBSync through the return value and, when
 * the host gives a buffer, the message text (UTF-8, cut to fit, always terminated). */
#include <stdint.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORVO_DB_HANDLE_VERSION 1

typedef struct KorvoDbHandle {
    uint32_t version;           /* KORVO_DB_HANDLE_VERSION */
    const char* connectionName; /* name of the host's open Qt SQL connection (UTF-8) */
    void* ownerWindow;          /* the host's main window (a QWidget*), or null */
    char* errorMessage;         /* optional buffer for the message of a failure */
    size_t errorCapacity;       /* size of that buffer in bytes */
} KorvoDbHandle;

/* 0 on success; non-zero when the connection or its parameters could not be adopted. */
typedef int32_t (*KorvoDBSyncFn)(int32_t unused1, KorvoDbHandle* handle, int32_t unused2);
/* modal: non-zero opens the screen modally and returns when it is closed. Returns 0,
 * or non-zero when the screen could not be opened (the error was already shown). */
typedef int32_t (*KorvoScreenFn)(int32_t unused, uint8_t modal);
typedef void (*KorvoLibExitFn)(void);

#ifdef __cplusplus
}
#endif

// Error codes that the platform's calls answer. Every host error maps to one of these.
#pragma once

#define NO_ERROR 0
#define ERROR_INVALID_FUNCTION 1
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_DATA 13
#define ERROR_INVALID_DRIVE 15
#define ERROR_NO_MORE_FILES 18
#define ERROR_WRITE_PROTECT 19
#define ERROR_NOT_READY 21
#define ERROR_SHARING_VIOLATION 32
#define ERROR_HANDLE_EOF 38
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INTERRUPT 95
#define ERROR_BROKEN_PIPE 109
#define ERROR_OPEN_FAILED 110
#define ERROR_DISK_FULL 112
#define ERROR_SEM_TIMEOUT 121
#define ERROR_INVALID_NAME 123
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_MR_MID_NOT_FOUND 317
#define ERROR_MR_UN_ACC_MSGF 318

// Codes of this platform's own, in a block that the platform's documented codes leave free.
// A copy's target directory is no longer the one that was listed.
#define ERROR_TARGET_DIR_CHANGED 8101
// A copy's target is no longer what the listing gave.
#define ERROR_TARGET_CHANGED 8102
// A copy's source directory is no longer the one that was listed.
#define ERROR_SOURCE_DIR_CHANGED 8103
// A copy's source is no longer the file that the listing gave.
#define ERROR_SOURCE_CHANGED 8104
// A host path's name on its drive would lead to another file or directory than the path
// names (a name beside it that differs only in case comes first).
#define ERROR_NAME_LEADS_ELSEWHERE 8110
// A directory of a walk is no longer the one that was walked to (moved, replaced, linked or
// mounted over meanwhile).
#define ERROR_DIR_CHANGED 8111

// A thread that cannot be started is reported with this message of the system message file.
#define ERROR_THREAD_NOT_STARTED_MSG 4382

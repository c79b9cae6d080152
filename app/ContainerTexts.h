#pragma once
// What the container operations tell the user: refusals and results for the skinned message box, and the
// formats of platform errors for MessageBoxF (the error number and its text go into "[WINAPI-%04d] %s").

#include "crt/Types.h"

inline constexpr WCHAR kTextNoPath[] = u"WARNING:\nPlease enter the\n container path.";
inline constexpr WCHAR kTextNoFolder[] = u"\nWARNING:\nEnter the name of the \nencrypted folder please!";
inline constexpr WCHAR kTextFolderExists[] = u"\nWARNING:\nExisting folder name!\n Try another.";
inline constexpr WCHAR kTextTooSmall[] = u"\nWARNING:\nFile must be 100 kb at least!";
inline constexpr WCHAR kTextTooBig[] = u"\nWARNING:\nFile can't be greater 415 Mb!";
inline constexpr WCHAR kTextShortPassword[] = u"Password must be\n 8 chars minimum!\n Try again.";
inline constexpr WCHAR kTextCannotOpen[] =
    u"ERROR:NCann't open the container.\n Please check if containerisn't open now.";
inline constexpr WCHAR kTextWrongPassword[] = u"\n\nWrong password!";
inline constexpr WCHAR kTextConfirm[] = u"\nWrong confirm password enter.\n Try again.";
inline constexpr WCHAR kTextMounted[] = u"\nContainer mounted\n successfully";
inline constexpr WCHAR kTextMissing[] = u"\nWARNING:\nContainer file does not exists";
inline constexpr WCHAR kTextBadPassword[] = u"WARNING:\nFile format or password\n is wrong";
inline constexpr WCHAR kTextResized[] = u"\n\nContainer resizing ok";
inline constexpr WCHAR kTextPasswordChanged[] = u"\n\nPassword changed";
inline constexpr WCHAR kTextPathTooLong[] = u"\nWARNING:\nContainer path is too long!\n Try a shorter one.";
inline constexpr WCHAR kTextFolderTooLong[] = u"\nWARNING:\nFolder name is too long!\n Try a shorter one.";
inline constexpr WCHAR kTextBadFolder[] =
    u"\nWARNING:\nBad folder name!\n No \\ / : * ? \" < > |\n and not dots alone.";
inline constexpr WCHAR kTextBadStoredFolder[] =
    u"\nWARNING:\nThe container's folder\n name can't be used.\n It can't be mounted.";
inline constexpr WCHAR kTextLongPassword[] = u"Password must be\n 259 chars maximum!\n Try again.";
inline constexpr WCHAR kTextFilesDoNotFit[] = u"\nWARNING:\nThe container's files\n do not fit in that size!";

inline constexpr WCHAR kBoxNoDriver[] = u"Error initializing driver because WinAPI. \n[WINAPI-%04d] %s";
inline constexpr WCHAR kBoxCreateFailed[] = u"Cannot create container file \n[WINAPI-%04d] %s";
inline constexpr WCHAR kBoxWriteFailed[] = u"Error writing to container file \n[WINAPI-%04d] %s";
inline constexpr WCHAR kBoxOpenFailed[] = u"Error opening container file \n[WINAPI-%04d] %s";
inline constexpr WCHAR kBoxMappingFailed[] = u"Error mapping file to memory \n[WINAPI-%04d] %s";
inline constexpr WCHAR kBoxUndefined[] = u"Undefined error #%d happened \n[WINAPI-%04d] %s";
inline constexpr WCHAR kBoxUnmountFailed[] = u"Cannot unmount the container \n[WINAPI-%04d] %s";

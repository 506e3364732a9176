#pragma once

// Identifiers of the editor's resources, shared by the resource script and the code.

#define IDI_VORLIX 1

#define IDD_PASSWORD 100
#define IDC_PASSWORD_LABEL 101
#define IDC_PASSWORD_FIELD 102

#define IDD_CHANGE_PASSPHRASE 200
#define IDC_NEW_LABEL 201
#define IDC_NEW_FIELD 202
#define IDC_REPEAT_LABEL 203
#define IDC_REPEAT_FIELD 204
#define IDC_STRONG 205
#define IDC_STRONG_EXPLAINED 206

#define IDD_ABOUT 300
#define IDC_ABOUT_IMAGE 301
#define IDC_ABOUT_VERSION 302
#define IDC_ABOUT_NOTICE 303
#define IDC_ABOUT_LINK 304
#define IDC_ABOUT_MEMO 305

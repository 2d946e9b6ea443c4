#pragma once
// The one place that pulls in the ODBC headers, so every unit sees the same definitions.
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

static_assert(sizeof(SQLWCHAR) == 2, "SQLWCHAR must be UTF-16");
static_assert(sizeof(SQLLEN) == 8 && sizeof(SQLULEN) == 8, "64-bit SQLLEN expected");

#define TARNWELL_EXPORT extern "C" __attribute__((visibility("default")))
#include <odbcinst.h>

/*
 * Builds the front statement on a Tarnwell connection; all its behaviour comes from
 * MySQLImpersonatorStatement.
 */
#include "repeater/TarnwellStatement.h"

#include "repeater/TarnwellConnection.h"

namespace tarnwell {

TarnwellStatement::TarnwellStatement(TarnwellConnection* connection) : MySQLImpersonatorStatement(connection) {}

TarnwellStatement::~TarnwellStatement() = default;

}  // namespace tarnwell

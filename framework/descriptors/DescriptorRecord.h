#pragma once
// One record of a descriptor: the description of a result column, a parameter or an application
// buffer, with every SQL_DESC_ record field of ODBC 3 and the rules of which descriptor kinds may
// read or write each. An implementation record also carries the value arrays that a recordset
// fills, and converts a value from them into an application buffer.
//
// Nothing derives from this class, so its operations are not virtual: the fetch path calls the
// getters and the conversion for every cell.
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/Odbc.h"
#include "framework/descriptors/ValueConversion.h"

namespace tarnwell {

class DescriptorContext;
class DiagnosticHeader;
class TraceStream;

class DescriptorRecord final {
 public:
  DescriptorRecord(DescriptorContext* owner, std::string name, SQLSMALLINT conciseType, std::string typeName,
                   SQLSMALLINT nullable, SQLSMALLINT isUnsigned);
  // In an implementation descriptor the record owns its three buffers and frees them here.
  ~DescriptorRecord();
  DescriptorRecord(const DescriptorRecord&) = delete;
  DescriptorRecord& operator=(const DescriptorRecord&) = delete;

  [[nodiscard]] bool isTracing() const noexcept;
  [[nodiscard]] TraceStream& getTraceStream() const;

  void applyTypeDefaults() noexcept;

  // SQLSetDescField / SQLGetDescField of one record field; "HY091" when the descriptor's kind
  // may not write or read the field, or the identifier names no descriptor field at all.
  [[nodiscard]] SQLRETURN setDescField(SQLSMALLINT field, SQLPOINTER value, SQLINTEGER bufferLength);
  [[nodiscard]] SQLRETURN getDescField(SQLSMALLINT field, SQLPOINTER value, SQLINTEGER bufferLength,
                                       SQLINTEGER* stringLength);
  [[nodiscard]] SQLRETURN setDescRec(SQLSMALLINT type, SQLSMALLINT subType, SQLLEN length, SQLSMALLINT precision,
                                     SQLSMALLINT scale, SQLPOINTER data, SQLLEN* stringLength, SQLLEN* indicator);
  [[nodiscard]] SQLRETURN getDescRec(SQLCHAR* name, SQLSMALLINT bufferLength, SQLSMALLINT* nameLength,
                                     SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length, SQLSMALLINT* precision,
                                     SQLSMALLINT* scale, SQLSMALLINT* nullable);

  // Drops an application binding. Implementation records keep their value arrays: those are
  // the driver's own buffers, and a result would lose its values with them.
  void unbind() noexcept;
  [[nodiscard]] SQLRETURN checkConsistency(SQLPOINTER data, SQLLEN bufferLength, SQLLEN* stringLength) noexcept;

  // Converts value `row` of this implementation record into the application's buffer.
  // SQL_C_DEFAULT is resolved through the connection. Errors and warnings are posted on
  // `diagnostics`, or on the owning descriptor's when that is null.
  [[nodiscard]] SQLRETURN convertImpToAppValue(SQLULEN row, SQLSMALLINT targetType, SQLPOINTER buffer,
                                               SQLLEN applicationRow, SQLLEN bufferLength, SQLLEN* lengthOut,
                                               SQLLEN* indicatorOut, SQLULEN* nextByte,
                                               DiagnosticHeader* diagnostics = nullptr, bool* truncated = nullptr);
  // Whether the values of this implementation record reach a character buffer of `cType` byte for
  // byte when they are not NULL (see copiesText): then textAt reads them.
  [[nodiscard]] bool takesAsText(SQLSMALLINT cType, const ConversionSettings& settings) const noexcept {
    return copiesText(false, type_, cType, settings);
  }
  // Value `row`, unless it is NULL: its bytes, and the indicator the record holds for it (0 without
  // one).
  [[nodiscard]] bool textAt(SQLULEN row, const char*& text, std::size_t& length, SQLLEN& indicator) const noexcept {
    indicator = indicatorPtr_ != nullptr ? indicatorPtr_[row] : 0;
    if (indicator == SQL_NULL_DATA) return false;
    text = dataPtr_ != nullptr ? static_cast<const char* const*>(dataPtr_)[row] : nullptr;
    if (text == nullptr) {
      text = "";
      length = 0;
    } else {
      const SQLLEN octets = octetLengthPtr_ != nullptr ? octetLengthPtr_[row] : -1;
      length = octets >= 0 ? static_cast<std::size_t>(octets) : std::strlen(text);
    }
    return true;
  }
  // The same with the connection's settings already read (once per fetched row); inline, for the
  // per-cell paths.
  [[nodiscard]] ConversionOutcome convertImpToAppValue(SQLULEN row, SQLSMALLINT cType, const AppBuffer& target,
                                                       SQLULEN& nextByte, const ConversionSettings& settings) const {
    if (settings.trace) traceConversion(*settings.trace, target, cType);
    ImpValue value;
    if (dataPtr_) value.text = static_cast<const char* const*>(dataPtr_)[row];
    if (octetLengthPtr_) value.octetLength = octetLengthPtr_[row];
    if (indicatorPtr_) {
      value.hasIndicator = true;
      value.indicator = indicatorPtr_[row];
    }
    return convertValue(value, type_, conciseType_, cType, target, nextByte, settings);
  }

  // A result column's size (characters or bytes, SQL_DESC_LENGTH) and precision, with the octet
  // length that follows from them and the type (resultOctetLength): what a client sizes its buffers by.
  void describeSize(SQLULEN length, SQLSMALLINT precision) noexcept {
    length_ = length;
    precision_ = precision;
    octetLength_ = resultOctetLength(conciseType_, length, precision);
  }

  // Copies every field of `source` but the owner and the read position. The three pointers are
  // copied only when both records belong to application descriptors.
  void copyFieldsFrom(const DescriptorRecord& source, bool copyPointers);

  // --- setters --------------------------------------------------------------------------
  [[nodiscard]] SQLRETURN setConciseType(SQLSMALLINT t) noexcept;
  [[nodiscard]] SQLRETURN setDataPtr(SQLPOINTER p, SQLLEN bufferLength = 0, SQLLEN* stringLength = nullptr) noexcept;
  [[nodiscard]] SQLRETURN setDatetimeIntervalCode(SQLSMALLINT code) noexcept;
  [[nodiscard]] SQLRETURN setDatetimeIntervalPrecision(SQLINTEGER v) noexcept {
    datetimeIntervalPrecision_ = v;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setIndicatorPtr(SQLLEN* p) noexcept {
    indicatorPtr_ = p;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setLength(SQLULEN v) noexcept {
    length_ = v;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setName(std::string name) {
    name_ = std::move(name);
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setNumPrecRadix(SQLINTEGER radix);
  [[nodiscard]] SQLRETURN setOctetLength(SQLLEN v) noexcept {
    octetLength_ = v;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setOctetLengthPtr(SQLLEN* p) noexcept {
    octetLengthPtr_ = p;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setParameterType(SQLSMALLINT v) noexcept {
    parameterType_ = v;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setPrecision(SQLSMALLINT v) noexcept {
    precision_ = v;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setScale(SQLSMALLINT v) noexcept {
    scale_ = v;
    return SQL_SUCCESS;
  }
  [[nodiscard]] SQLRETURN setType(SQLSMALLINT t) noexcept;
  [[nodiscard]] SQLRETURN setUnnamed(SQLSMALLINT v) noexcept {
    unnamed_ = v;
    return SQL_SUCCESS;
  }

  // --- getters --------------------------------------------------------------------------
  [[nodiscard]] SQLINTEGER getAutoUniqueValue() const noexcept { return autoUniqueValue_; }
  [[nodiscard]] const std::string& getBaseColumnName() const noexcept { return baseColumnName_; }
  [[nodiscard]] const std::string& getBaseTableName() const noexcept { return baseTableName_; }
  [[nodiscard]] SQLINTEGER getCaseSensitive() const noexcept { return caseSensitive_; }
  [[nodiscard]] const std::string& getCatalogName() const noexcept { return catalogName_; }
  [[nodiscard]] SQLSMALLINT getConciseType() const noexcept { return conciseType_; }
  [[nodiscard]] SQLPOINTER getDataPtr() const noexcept { return dataPtr_; }
  [[nodiscard]] SQLSMALLINT getDatetimeIntervalCode() const noexcept { return datetimeIntervalCode_; }
  [[nodiscard]] SQLLEN getDisplaySize() const noexcept { return displaySize_; }
  [[nodiscard]] SQLSMALLINT getFixedPrecScale() const noexcept { return fixedPrecScale_; }
  [[nodiscard]] SQLLEN* getIndicatorPtr() const noexcept { return indicatorPtr_; }
  [[nodiscard]] const std::string& getLabel() const noexcept { return label_; }
  [[nodiscard]] SQLULEN getLength() const noexcept { return length_; }
  [[nodiscard]] const std::string& getLiteralPrefix() const noexcept { return literalPrefix_; }
  [[nodiscard]] const std::string& getLiteralSuffix() const noexcept { return literalSuffix_; }
  [[nodiscard]] const std::string& getLocalTypeName() const noexcept { return localTypeName_; }
  [[nodiscard]] const std::string& getName() const noexcept { return name_; }
  [[nodiscard]] SQLSMALLINT getNullable() const noexcept { return nullable_; }
  [[nodiscard]] SQLINTEGER getNumPrecRadix() const noexcept { return numPrecRadix_; }
  [[nodiscard]] SQLLEN getOctetLength() const noexcept { return octetLength_; }
  // SQL_DESC_PARAMETER_TYPE of an IPD record; a record nobody bound is an input.
  [[nodiscard]] SQLSMALLINT getParameterType() const noexcept {
    return parameterType_ != 0 ? parameterType_ : static_cast<SQLSMALLINT>(SQL_PARAM_INPUT);
  }
  [[nodiscard]] SQLLEN* getOctetLengthPtr() const noexcept { return octetLengthPtr_; }
  [[nodiscard]] SQLSMALLINT getPrecision() const noexcept { return precision_; }
  [[nodiscard]] SQLSMALLINT getScale() const noexcept { return scale_; }
  [[nodiscard]] const std::string& getSchemaName() const noexcept { return schemaName_; }
  [[nodiscard]] SQLSMALLINT getSearchable() const noexcept { return searchable_; }
  [[nodiscard]] const std::string& getTableName() const noexcept { return tableName_; }
  [[nodiscard]] SQLSMALLINT getType() const noexcept { return type_; }
  [[nodiscard]] const std::string& getTypeName() const noexcept { return typeName_; }
  [[nodiscard]] SQLSMALLINT getUnnamed() const noexcept { return unnamed_; }
  [[nodiscard]] SQLSMALLINT getUnsigned() const noexcept { return unsigned_; }
  [[nodiscard]] SQLSMALLINT getUpdatable() const noexcept { return updatable_; }

  // The C type that SQL_C_DEFAULT stands for with `sqlType`, as the connection decides.
  [[nodiscard]] SQLSMALLINT getDefaultCType(SQLSMALLINT sqlType) const;
  void setNextByte(SQLULEN offset) noexcept { nextByte_ = offset; }
  [[nodiscard]] SQLULEN getNextByte() const noexcept { return nextByte_; }
  [[nodiscard]] SQLINTEGER getDescriptorKind() const noexcept;
  [[nodiscard]] DiagnosticHeader& getDiagnosticHeader() const;
  // Column size and decimal digits as SQLDescribeCol and SQLDescribeParam report them.
  [[nodiscard]] SQLRETURN getColumnSizeAndDecimalDigits(SQLULEN* columnSize, SQLSMALLINT* decimalDigits) const noexcept;

  [[nodiscard]] DescriptorContext* getOwner() const noexcept { return owner_; }

  // In an implementation descriptor: frees the three buffers now and leaves the pointers null.
  void freeOwnedBuffers() noexcept;
  // In an implementation descriptor: zeroed value, octet-length and indicator arrays of
  // `elements` slots (at least one), which the record owns from here on; those it held are freed.
  // False, with the record unchanged, when memory runs out.
  [[nodiscard]] bool allocateOwnedArrays(SQLULEN elements) noexcept;

 private:
  // The trace lines of a conversion, out of the per-cell path.
  void traceConversion(TraceStream& trace, const AppBuffer& target, SQLSMALLINT cType) const;
  [[nodiscard]] bool ownsBuffers() const noexcept;

  DescriptorContext* owner_;
  SQLULEN nextByte_ = 0;
  SQLINTEGER autoUniqueValue_ = 0;
  std::string baseColumnName_;
  std::string baseTableName_;
  SQLINTEGER caseSensitive_ = 0;
  std::string catalogName_;
  SQLSMALLINT conciseType_;
  SQLPOINTER dataPtr_ = nullptr;
  SQLSMALLINT datetimeIntervalCode_ = 0;
  SQLINTEGER datetimeIntervalPrecision_ = 0;
  SQLLEN displaySize_ = 255;
  SQLSMALLINT fixedPrecScale_ = 0;
  SQLLEN* indicatorPtr_ = nullptr;
  std::string label_;
  SQLULEN length_ = 255;
  std::string literalPrefix_;
  std::string literalSuffix_;
  std::string localTypeName_;
  std::string name_;
  SQLSMALLINT nullable_;
  SQLINTEGER numPrecRadix_ = 0;
  SQLLEN octetLength_ = 0;
  SQLLEN* octetLengthPtr_ = nullptr;
  SQLSMALLINT parameterType_ = 0;
  SQLSMALLINT precision_ = 0;
  SQLSMALLINT rowver_ = 0;
  SQLSMALLINT scale_ = 0;
  std::string schemaName_;
  SQLSMALLINT searchable_ = 0;
  std::string tableName_;
  SQLSMALLINT type_;
  std::string typeName_;
  SQLSMALLINT unnamed_ = 0;
  SQLSMALLINT unsigned_;
  SQLSMALLINT updatable_ = 0;
};

}  // namespace tarnwell

#pragma once

// A factory of data source connections for the driver names it serves.

#include "import/import_data_connection.h"

#include <string>
#include <vector>

namespace import {

class ImportDataDriver {
public:
    virtual ~ImportDataDriver() = default;

    // The names it serves, in a fixed order.
    virtual std::vector<std::string> driverNames() = 0;
    // A new closed connection that the caller owns until it hands it to releaseConnection; null
    // for a name the driver does not serve.
    virtual ImportDataConnection* createConnection(const std::string& driverName) = 0;
    // Deletes the connection (null allowed).
    virtual void releaseConnection(ImportDataConnection* connection) = 0;
    virtual std::wstring driverCaption(const std::string& driverName) = 0;
};

} // namespace import

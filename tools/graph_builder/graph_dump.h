#pragma once

// A readable listing of a routing graph file: its header, where each record, the speed table
// and the turn tables lie, the decoded edge records and the speeds.

#include <ostream>
#include <string>

namespace graph_builder {

// False, with a line saying why, when the file is no graph file the reader accepts.
bool dumpGraph(const std::string& path, std::ostream& out);

} // namespace graph_builder

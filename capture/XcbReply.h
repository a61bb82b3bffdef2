#pragma once
// Replies and errors from xcb: blocks the library allocates with malloc
// and the caller frees.

#include <cstdlib>
#include <memory>

namespace tilvero {

struct XcbFree {
  void operator()(void* block) const { std::free(block); }
};

// A reply such as xcb_get_property_reply_t, or an xcb_generic_error_t.
template <class Reply>
using XcbReply = std::unique_ptr<Reply, XcbFree>;

}  // namespace tilvero

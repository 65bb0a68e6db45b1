/*
 * Fills the buffer through getrandom, which may return fewer bytes than asked for. The loop
 * advances by what it got, retries on EINTR and faults on any other error.
 */
#include "util/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <string>

#include "fault/fault.hpp"

namespace ov::util {

void system_random_bytes(void* buf, std::size_t len) {
  auto* p = static_cast<unsigned char*>(buf);
  while (len > 0) {
    ssize_t n = ::getrandom(p, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fault("the system random source failed: errno " + std::to_string(errno));
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
}

}  // namespace ov::util

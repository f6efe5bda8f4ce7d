#pragma once

// What the X11 desktop files share on their own xcb connections. X11 only.

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace history {

struct XcbFree {
    void operator()(void *p) const { std::free(p); }
};

// A reply, error or event from xcb, freed when it goes.
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The atom named `name`, made if the server has none yet; 0 when the server does not answer.
inline xcb_atom_t intern_atom(xcb_connection_t *x, const char *name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

// The first `words` 32-bit words of a property of `window`, of any type; check the reply's type.
inline XcbReply<xcb_get_property_reply_t> read_property(xcb_connection_t *x, xcb_window_t window, xcb_atom_t name,
                                                        xcb_atom_t type, std::uint32_t words)
{
    return XcbReply<xcb_get_property_reply_t>(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, name, type, 0, words), nullptr));
}

// Whether the window manager lists `hint` in the root's _NET_SUPPORTED (`supported`).
inline bool manager_supports(xcb_connection_t *x, xcb_window_t root, xcb_atom_t supported, xcb_atom_t hint)
{
    const XcbReply<xcb_get_property_reply_t> reply = read_property(x, root, supported, XCB_ATOM_ATOM, 1024);
    if (!reply || reply->type != XCB_ATOM_ATOM)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, hint) != atoms + count;
}

} // namespace history

// A window manager for tests on a bare Xvfb, doing only what the tests look
// at: it maps a window that asks to be mapped (unless its WM_HINTS ask to
// start iconic), iconifies a window that asks for it (WM_CHANGE_STATE, as
// Qt's showMinimized sends) by unmapping it, and keeps WM_STATE (ICCCM 4.1.3)
// in step. Without any window manager, X leaves a minimized window mapped,
// so a test could not tell minimized from shown by the map state.
//
// Prints "ready" once it manages the screen; ends when the X server goes.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t withdrawnState = 0, normalState = 1, iconicState = 3;

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    std::free(reply);
    return result;
}

void setWmState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState, uint32_t state)
{
    const uint32_t data[2] = { state, XCB_NONE };
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, data);
}

// ICCCM WM_HINTS: flags, input, initial_state, ...; StateHint is bit 1.
bool startsIconic(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr);
    bool iconic = false;
    if (reply && xcb_get_property_value_length(reply) >= 12) {
        const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        iconic = (hints[0] & 2u) && hints[2] == iconicState;
    }
    std::free(reply);
    return iconic;
}

// The state this manager last gave the window; withdrawn when it has none.
uint32_t currentState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t wmState)
{
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, wmState, wmState, 0, 2), nullptr);
    uint32_t state = withdrawnState;
    if (reply && xcb_get_property_value_length(reply) >= 4)
        state = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return state;
}

} // namespace

int main()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "test-window-manager: cannot connect to the X server\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK, &mask));
    if (error) {
        std::fprintf(stderr, "test-window-manager: another window manager runs\n");
        std::free(error);
        return 1;
    }
    const xcb_atom_t wmState = atom(connection, "WM_STATE");
    const xcb_atom_t changeState = atom(connection, "WM_CHANGE_STATE");
    std::printf("ready\n");
    std::fflush(stdout);

    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        switch (event->response_type & 0x7F) {
        case XCB_MAP_REQUEST: {
            const xcb_window_t window = reinterpret_cast<xcb_map_request_event_t*>(event)->window;
            // The initial state counts only for a withdrawn window: mapping an
            // iconic one asks to bring it back (ICCCM 4.1.4).
            if (currentState(connection, window, wmState) == withdrawnState && startsIconic(connection, window)) {
                setWmState(connection, window, wmState, iconicState);
            } else {
                xcb_map_window(connection, window);
                setWmState(connection, window, wmState, normalState);
            }
            break;
        }
        case XCB_CONFIGURE_REQUEST: {
            const auto* request = reinterpret_cast<xcb_configure_request_event_t*>(event);
            uint32_t values[7];
            int n = 0;
            const uint16_t valueMask = request->value_mask
                & (XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT
                    | XCB_CONFIG_WINDOW_BORDER_WIDTH | XCB_CONFIG_WINDOW_STACK_MODE);
            if (valueMask & XCB_CONFIG_WINDOW_X)
                values[n++] = static_cast<uint32_t>(request->x);
            if (valueMask & XCB_CONFIG_WINDOW_Y)
                values[n++] = static_cast<uint32_t>(request->y);
            if (valueMask & XCB_CONFIG_WINDOW_WIDTH)
                values[n++] = request->width;
            if (valueMask & XCB_CONFIG_WINDOW_HEIGHT)
                values[n++] = request->height;
            if (valueMask & XCB_CONFIG_WINDOW_BORDER_WIDTH)
                values[n++] = request->border_width;
            if (valueMask & XCB_CONFIG_WINDOW_STACK_MODE)
                values[n++] = request->stack_mode;
            xcb_configure_window(connection, request->window, valueMask, values);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            // Only a window in the normal state can be iconified (ICCCM 4.1.4);
            // one not mapped yet says how to start by its WM_HINTS.
            if (message->type == changeState && message->data.data32[0] == iconicState
                && currentState(connection, message->window, wmState) == normalState) {
                xcb_unmap_window(connection, message->window);
                setWmState(connection, message->window, wmState, iconicState);
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            // A window that unmaps itself is withdrawn (ICCCM 4.1.4).
            const auto* notify = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            if (notify->event == screen->root && notify->response_type & 0x80)
                setWmState(connection, notify->window, wmState, withdrawnState);
            break;
        }
        default:
            break;
        }
        xcb_flush(connection);
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}

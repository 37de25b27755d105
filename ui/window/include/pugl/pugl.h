/*
  Korvane's window layer: a small X11 implementation of the part of the pugl
  0.x interface that the Korvane view uses. Names, types, constants and event
  fields are pugl's, so the real library can take this header's place; what
  the view does not use is not offered.
*/
#ifndef PUGL_PUGL_H
#define PUGL_PUGL_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
   Basic types
   ------------------------------------------------------------------------ */

/** A coordinate of a window's position, in pixels. */
typedef int16_t PuglCoord;

/** A width or height, in pixels. */
typedef uint16_t PuglSpan;

/** A native window handle: an X11 Window id. */
typedef uintptr_t PuglNativeView;

/** The user's pointer that a view carries for its event handler. */
typedef void* PuglHandle;

/** The world: one connection to the display, shared by its views. */
typedef struct PuglWorldImpl PuglWorld;

/** A view: one child window with its drawing context. */
typedef struct PuglViewImpl PuglView;

/** A drawing backend (only OpenGL here, see pugl/gl.h). */
typedef struct PuglBackendImpl PuglBackend;

/** The result of a call. */
typedef enum {
  PUGL_SUCCESS,               /**< Success */
  PUGL_FAILURE,               /**< Non-fatal failure */
  PUGL_UNKNOWN_ERROR,         /**< Unknown system error */
  PUGL_BAD_BACKEND,           /**< Invalid or missing backend */
  PUGL_BAD_CONFIGURATION,     /**< Invalid view configuration */
  PUGL_BAD_PARAMETER,         /**< Invalid parameter */
  PUGL_BACKEND_FAILED,        /**< Backend initialisation failed */
  PUGL_REGISTRATION_FAILED,   /**< Class registration failed */
  PUGL_REALIZE_FAILED,        /**< System view realization failed */
  PUGL_SET_FORMAT_FAILED,     /**< Failed to set pixel format */
  PUGL_CREATE_CONTEXT_FAILED, /**< Failed to create drawing context */
  PUGL_UNSUPPORTED,           /**< Unsupported operation */
  PUGL_NO_MEMORY              /**< Failed to allocate memory */
} PuglStatus;

/** A human-readable text for a status. */
const char* puglStrerror(PuglStatus status);

/* ---------------------------------------------------------------------------
   Events
   ------------------------------------------------------------------------ */

/**
   Event types. This layer never sends PUGL_CLIENT, PUGL_TIMER,
   PUGL_LOOP_ENTER, PUGL_LOOP_LEAVE or PUGL_DATA_OFFER; a handler names the
   types it handles and ignores the rest.
*/
typedef enum {
  PUGL_NOTHING,        /**< No event */
  PUGL_REALIZE,        /**< View realized, context current */
  PUGL_UNREALIZE,      /**< View about to be destroyed, context current */
  PUGL_CONFIGURE,      /**< View moved or resized, context current */
  PUGL_UPDATE,         /**< View ready to draw (once per update pass) */
  PUGL_EXPOSE,         /**< View must be drawn, context current */
  PUGL_CLOSE,          /**< The window manager asks to close the view */
  PUGL_KEY_PRESS,      /**< Key pressed */
  PUGL_POINTER_IN,     /**< Pointer entered view */
  PUGL_POINTER_OUT,    /**< Pointer left view */
  PUGL_BUTTON_PRESS,   /**< Mouse button pressed */
  PUGL_BUTTON_RELEASE, /**< Mouse button released */
  PUGL_MOTION,         /**< Pointer moved */
  PUGL_SCROLL,         /**< Scrolled */
  PUGL_CLIENT,         /**< Custom client message */
  PUGL_TIMER,          /**< Timer triggered */
  PUGL_LOOP_ENTER,     /**< Recursive loop entered */
  PUGL_LOOP_LEAVE,     /**< Recursive loop left */
  PUGL_DATA_OFFER      /**< Data offered from the clipboard */
} PuglEventType;

/** Flags common to all events. */
typedef enum {
  PUGL_IS_SEND_EVENT = 1u << 0u /**< Sent by another client, not the system */
} PuglEventFlag;

/** A bitwise OR of PuglEventFlag values. */
typedef uint32_t PuglEventFlags;

/** Keyboard modifiers. */
typedef enum {
  PUGL_MOD_SHIFT = 1u << 0u, /**< Shift key */
  PUGL_MOD_CTRL = 1u << 1u,  /**< Control key */
  PUGL_MOD_ALT = 1u << 2u,   /**< Alt/Option key */
  PUGL_MOD_SUPER = 1u << 3u  /**< Super/Windows/Command key */
} PuglMod;

/** A bitwise OR of PuglMod values. */
typedef uint32_t PuglMods;

/**
   A key: the Unicode code point of the character the key types, with the
   modifiers applied ('q' is 113, Shift+Q is 81), or one of these.
*/
typedef enum {
  PUGL_KEY_ESCAPE = 0x1B /**< Escape */
} PuglKey;

/** Why the pointer entered or left the view. */
typedef enum {
  PUGL_CROSSING_NORMAL, /**< The pointer moved across the view's edge */
  PUGL_CROSSING_GRAB,   /**< A grab began elsewhere (the pointer stayed) */
  PUGL_CROSSING_UNGRAB  /**< A grab ended (the pointer stayed) */
} PuglCrossingMode;

/** Direction of a scroll step. */
typedef enum {
  PUGL_SCROLL_UP,    /**< Scroll up */
  PUGL_SCROLL_DOWN,  /**< Scroll down */
  PUGL_SCROLL_LEFT,  /**< Scroll left */
  PUGL_SCROLL_RIGHT, /**< Scroll right */
  PUGL_SCROLL_SMOOTH /**< Smooth scroll in any direction */
} PuglScrollDirection;

/** The fields every event starts with. */
typedef struct {
  PuglEventType type;   /**< Event type */
  PuglEventFlags flags; /**< Bitwise OR of PuglEventFlag values */
} PuglAnyEvent;

typedef PuglAnyEvent PuglRealizeEvent;   /**< View realized */
typedef PuglAnyEvent PuglUnrealizeEvent; /**< View about to be unrealized */
typedef PuglAnyEvent PuglUpdateEvent;    /**< Update pass */
typedef PuglAnyEvent PuglCloseEvent;     /**< Close request */
typedef PuglAnyEvent PuglLoopEnterEvent; /**< Recursive loop entered */
typedef PuglAnyEvent PuglLoopLeaveEvent; /**< Recursive loop left */

/** The view's position in its parent and its size changed. */
typedef struct {
  PuglEventType type;   /**< PUGL_CONFIGURE */
  PuglEventFlags flags; /**< Bitwise OR of PuglEventFlag values */
  PuglCoord x;          /**< Parent-relative x of the top-left corner */
  PuglCoord y;          /**< Parent-relative y of the top-left corner */
  PuglSpan width;       /**< Width of the view */
  PuglSpan height;      /**< Height of the view */
} PuglConfigureEvent;

/** A part of the view must be drawn (this layer always asks for all of it). */
typedef struct {
  PuglEventType type;   /**< PUGL_EXPOSE */
  PuglEventFlags flags; /**< Bitwise OR of PuglEventFlag values */
  PuglCoord x;          /**< View-relative x of the exposed rectangle */
  PuglCoord y;          /**< View-relative y of the exposed rectangle */
  PuglSpan width;       /**< Width of the exposed rectangle */
  PuglSpan height;      /**< Height of the exposed rectangle */
} PuglExposeEvent;

/** A key was pressed. */
typedef struct {
  PuglEventType type;   /**< PUGL_KEY_PRESS */
  PuglEventFlags flags; /**< Bitwise OR of PuglEventFlag values */
  double time;          /**< Time in seconds */
  double x;             /**< View-relative pointer x */
  double y;             /**< View-relative pointer y */
  double xRoot;         /**< Root-relative pointer x */
  double yRoot;         /**< Root-relative pointer y */
  PuglMods state;       /**< Modifiers held before the press */
  uint32_t keycode;     /**< Raw key code */
  uint32_t key;         /**< The PuglKey or Unicode code point, or 0 */
} PuglKeyEvent;

/**
   The pointer entered (PUGL_POINTER_IN) or left (PUGL_POINTER_OUT) the
   view; x and y are where it crossed.
*/
typedef struct {
  PuglEventType type;    /**< PUGL_POINTER_IN or PUGL_POINTER_OUT */
  PuglEventFlags flags;  /**< Bitwise OR of PuglEventFlag values */
  double time;           /**< Time in seconds */
  double x;              /**< View-relative x */
  double y;              /**< View-relative y */
  double xRoot;          /**< Root-relative x */
  double yRoot;          /**< Root-relative y */
  PuglMods state;        /**< Modifiers held */
  PuglCrossingMode mode; /**< Why it crossed */
} PuglCrossingEvent;

/**
   A mouse button was pressed or released. Buttons: 0 primary (left),
   1 secondary (right), 2 middle, then further buttons from 3.
*/
typedef struct {
  PuglEventType type;   /**< PUGL_BUTTON_PRESS or PUGL_BUTTON_RELEASE */
  PuglEventFlags flags; /**< Bitwise OR of PuglEventFlag values */
  double time;          /**< Time in seconds */
  double x;             /**< View-relative x, pixels from the left */
  double y;             /**< View-relative y, pixels from the top */
  double xRoot;         /**< Root-relative x */
  double yRoot;         /**< Root-relative y */
  PuglMods state;       /**< Modifiers held */
  uint32_t button;      /**< Button number, from 0 */
} PuglButtonEvent;

/** The pointer moved over the view. */
typedef struct {
  PuglEventType type;   /**< PUGL_MOTION */
  PuglEventFlags flags; /**< Bitwise OR of PuglEventFlag values */
  double time;          /**< Time in seconds */
  double x;             /**< View-relative x */
  double y;             /**< View-relative y */
  double xRoot;         /**< Root-relative x */
  double yRoot;         /**< Root-relative y */
  PuglMods state;       /**< Modifiers held */
} PuglMotionEvent;

/**
   A scroll step: dy is +1 for a wheel step up and -1 for a step down, dx -1
   for a step left and +1 for a step right.
*/
typedef struct {
  PuglEventType type;            /**< PUGL_SCROLL */
  PuglEventFlags flags;          /**< Bitwise OR of PuglEventFlag values */
  double time;                   /**< Time in seconds */
  double x;                      /**< View-relative x */
  double y;                      /**< View-relative y */
  double xRoot;                  /**< Root-relative x */
  double yRoot;                  /**< Root-relative y */
  PuglMods state;                /**< Modifiers held */
  PuglScrollDirection direction; /**< Direction of the step */
  double dx;                     /**< Horizontal steps */
  double dy;                     /**< Vertical steps */
} PuglScrollEvent;

/** A custom client message. */
typedef struct {
  PuglEventType type;   /**< PUGL_CLIENT */
  PuglEventFlags flags; /**< Bitwise OR of PuglEventFlag values */
  uintptr_t data1;      /**< Client-specific data */
  uintptr_t data2;      /**< Client-specific data */
} PuglClientEvent;

/** A timer fired. */
typedef struct {
  PuglEventType type;   /**< PUGL_TIMER */
  PuglEventFlags flags; /**< Bitwise OR of PuglEventFlag values */
  uintptr_t id;         /**< Timer id */
} PuglTimerEvent;

/** Clipboard data is offered. */
typedef struct {
  PuglEventType type;   /**< PUGL_DATA_OFFER */
  PuglEventFlags flags; /**< Bitwise OR of PuglEventFlag values */
  double time;          /**< Time in seconds */
} PuglDataOfferEvent;

/** An event: test type, then read the member of that type. */
typedef union {
  PuglAnyEvent any;             /**< Valid for all event types */
  PuglEventType type;           /**< Event type */
  PuglConfigureEvent configure; /**< PUGL_CONFIGURE */
  PuglExposeEvent expose;       /**< PUGL_EXPOSE */
  PuglKeyEvent key;             /**< PUGL_KEY_PRESS */
  PuglCrossingEvent crossing;   /**< PUGL_POINTER_IN, PUGL_POINTER_OUT */
  PuglButtonEvent button;       /**< PUGL_BUTTON_PRESS, PUGL_BUTTON_RELEASE */
  PuglMotionEvent motion;       /**< PUGL_MOTION */
  PuglScrollEvent scroll;       /**< PUGL_SCROLL */
  PuglClientEvent client;       /**< PUGL_CLIENT */
  PuglTimerEvent timer;         /**< PUGL_TIMER */
  PuglDataOfferEvent offer;     /**< PUGL_DATA_OFFER */
} PuglEvent;

/** The view's event handler; a failure status from PUGL_REALIZE fails realize. */
typedef PuglStatus (*PuglEventFunc)(PuglView* view, const PuglEvent* event);

/* ---------------------------------------------------------------------------
   World
   ------------------------------------------------------------------------ */

/** The kind of program the world lives in. */
typedef enum {
  PUGL_PROGRAM, /**< A standalone program */
  PUGL_MODULE   /**< A module or plug-in inside a host */
} PuglWorldType;

/** World flags (none are offered; pass 0). */
typedef uint32_t PuglWorldFlags;

/** Texts that can be set on a world or a view. */
typedef enum {
  PUGL_CLASS_NAME = 1, /**< The window class name (world) */
  PUGL_WINDOW_TITLE    /**< The window title (view) */
} PuglStringHint;

/** Creates a world with its own display connection; null if none can be opened. */
PuglWorld* puglNewWorld(PuglWorldType type, PuglWorldFlags flags);

/** Closes the world's display connection; its views must be freed first. */
void puglFreeWorld(PuglWorld* world);

/** Sets a world text (PUGL_CLASS_NAME), copied. */
PuglStatus puglSetWorldString(PuglWorld* world, PuglStringHint key, const char* value);

/**
   Handles the window-system events that arrive within the time-out less
   1 ms (seconds; 0 handles what is pending, a negative time-out waits for
   events without limit), then sends PUGL_UPDATE to each visible view, then
   dispatches each view's pending configure and expose.
*/
PuglStatus puglUpdate(PuglWorld* world, double timeout);

/* ---------------------------------------------------------------------------
   View
   ------------------------------------------------------------------------ */

/** View hints, set before realize. */
typedef enum {
  PUGL_CONTEXT_API,           /**< PUGL_OPENGL_API */
  PUGL_CONTEXT_VERSION_MAJOR, /**< OpenGL major version */
  PUGL_CONTEXT_VERSION_MINOR, /**< OpenGL minor version */
  PUGL_CONTEXT_PROFILE,       /**< PUGL_OPENGL_CORE_PROFILE */
  PUGL_DOUBLE_BUFFER,         /**< PUGL_TRUE or PUGL_FALSE */
  PUGL_SWAP_INTERVAL,         /**< Frames per swap, or PUGL_DONT_CARE */
  /**
     PUGL_TRUE: a swap should leave the back buffer as drawn; after
     realize, whether it does. This layer's own (see
     KORVANE_PUGL_KEEP_BACK_BUFFER).
  */
  PUGL_KEEP_BACK_BUFFER,
  PUGL_RESIZABLE,   /**< PUGL_TRUE or PUGL_FALSE */
  PUGL_REFRESH_RATE /**< Display refresh rate in Hz, filled at realize */
} PuglViewHint;

/** Defined where PUGL_KEEP_BACK_BUFFER exists: an installed pugl has no such hint. */
#define KORVANE_PUGL_KEEP_BACK_BUFFER 1

/** Special and symbolic view hint values. */
typedef enum {
  PUGL_DONT_CARE = -1,         /**< No preference, or unknown */
  PUGL_FALSE = 0,              /**< Off */
  PUGL_TRUE = 1,               /**< On */
  PUGL_OPENGL_API = 2,         /**< Desktop OpenGL */
  PUGL_OPENGL_CORE_PROFILE = 4 /**< OpenGL core profile */
} PuglViewHintValue;

/** Size hints, in pixels; sent to the window system as its normal hints. */
typedef enum {
  PUGL_DEFAULT_SIZE = 1, /**< Size at realize */
  PUGL_MIN_SIZE,         /**< Minimum size */
  PUGL_MAX_SIZE,         /**< Maximum size */
  PUGL_MIN_ASPECT = 5,   /**< Minimum aspect ratio, width : height */
  PUGL_MAX_ASPECT        /**< Maximum aspect ratio, width : height */
} PuglSizeHint;

/** How a view is shown. */
typedef enum {
  PUGL_SHOW_PASSIVE,    /**< Map without raising */
  PUGL_SHOW_RAISE,      /**< Map and raise */
  PUGL_SHOW_FORCE_RAISE /**< Map and raise (same as PUGL_SHOW_RAISE here) */
} PuglShowCommand;

/** Creates a view in the world; null if memory runs out. */
PuglView* puglNewView(PuglWorld* world);

/** Unrealizes (PUGL_UNREALIZE while the window and context still exist) and frees a view. */
void puglFreeView(PuglView* view);

/** Sets the user's pointer handed back by puglGetHandle. */
void puglSetHandle(PuglView* view, PuglHandle handle);

/** The user's pointer, or null. */
PuglHandle puglGetHandle(PuglView* view);

/** Sets the drawing backend (puglGlBackend()). */
PuglStatus puglSetBackend(PuglView* view, const PuglBackend* backend);

/** Sets the event handler. */
PuglStatus puglSetEventFunc(PuglView* view, PuglEventFunc eventFunc);

/** Sets a view hint before realize. */
PuglStatus puglSetViewHint(PuglView* view, PuglViewHint hint, int value);

/** The value of a view hint (PUGL_REFRESH_RATE and PUGL_KEEP_BACK_BUFFER
    are known after realize). */
int puglGetViewHint(const PuglView* view, PuglViewHint hint);

/** Sets a view text (PUGL_WINDOW_TITLE), copied. */
PuglStatus puglSetViewString(PuglView* view, PuglStringHint key, const char* value);

/** Sets a size hint; width and height must be positive. */
PuglStatus puglSetSizeHint(PuglView* view, PuglSizeHint hint, PuglSpan width, PuglSpan height);

/** Makes the view a child of a native window; before realize. */
PuglStatus puglSetParent(PuglView* view, PuglNativeView parent);

/**
   Creates the window and the context and sends PUGL_REALIZE with the
   context current; returns once the window exists on the server. Nothing is
   left behind on failure.
*/
PuglStatus puglRealize(PuglView* view);

/** Maps the window (realizing it first if needed) and flushes the request. */
PuglStatus puglShow(PuglView* view, PuglShowCommand command);

/** Unmaps the window, which keeps existing until the view is freed. */
PuglStatus puglHide(PuglView* view);

/** Marks the whole view for drawing in the current or next update pass. */
PuglStatus puglObscureView(PuglView* view);

/** The view's X11 window, or 0 before realize. */
PuglNativeView puglGetNativeView(PuglView* view);

/** A window's place in its parent and its size. */
typedef struct {
  PuglCoord x;
  PuglCoord y;
  PuglSpan width;
  PuglSpan height;
} PuglRect;

/**
   The view's window as the window system last reported it: its place in
   the parent and its size, which the host may make larger than the view
   draws. The view draws into a surface of at most the larger of the screen
   and the maximum size hint, each way, centred in the window on black;
   PUGL_CONFIGURE and PUGL_EXPOSE carry that surface's size. All zero before
   realize.
*/
PuglRect puglGetFrame(const PuglView* view);

/** The world's Xlib display connection, from which its views' events are read. */
void* puglGetNativeWorld(PuglWorld* world);

/**
   How large the display wants the view's text and lines, 1 for a plain
   screen: the X resource Xft.dpi against 96, or 1 when it is not set.
*/
double puglGetScaleFactor(const PuglView* view);

#ifdef __cplusplus
}
#endif

#endif /* PUGL_PUGL_H */

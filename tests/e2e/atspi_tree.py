"""Reading and pressing the program's controls through the accessibility
tree (AT-SPI), as a screen reader would."""

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

from harness import Failure, wait_until  # noqa: E402


def application(name='Kelvaran'):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and (app.get_name() or '').lower() == name.lower():
            return app
    return None


def visible(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.VISIBLE)
    except Exception:
        return False


def walk(node, depth=0, limit=60):
    """Every node under `node` (itself first). A window that is not shown is
    skipped whole; inside a shown one, controls scrolled out of view count
    too (they are reported as not visible, and their actions still work)."""
    if node is None or depth > limit:
        return
    yield node
    try:
        n = node.get_child_count()
    except Exception:
        return
    for i in range(n):
        try:
            child = node.get_child_at_index(i)
        except Exception:
            continue
        if child is None:
            continue
        if role(child) in ('frame', 'window', 'dialog') and not visible(child):
            continue
        yield from walk(child, depth + 1, limit)


def role(node):
    try:
        return node.get_role_name()
    except Exception:
        return ''


def name(node):
    try:
        return node.get_name() or ''
    except Exception:
        return ''


def find_all(root, roles=None, text=None, exact=False):
    out = []
    for node in walk(root):
        if roles and role(node) not in roles:
            continue
        if text is not None:
            n = name(node)
            if (n != text) if exact else (text.lower() not in n.lower()):
                continue
        out.append(node)
    return out


def find(root, roles=None, text=None, exact=False):
    """The first match, preferring one on screen."""
    found = find_all(root, roles, text, exact)
    shown = [n for n in found if visible(n)]
    return (shown or found or [None])[0]


def wait_for(root_fn, what, roles=None, text=None, exact=False, limit=30.0):
    return wait_until(what, lambda: find(root_fn(), roles, text, exact), limit=limit)


def press(node):
    """Runs the node's press action, as assistive technology does."""
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        raise Failure(f'{role(node)} "{name(node)}" has no action')
    names = [action.get_action_name(i).lower() for i in range(action.get_n_actions())]
    chosen = next((names.index(n) for n in ('press', 'click', 'toggle', 'activate') if n in names), 0)
    if not action.do_action(chosen):
        raise Failure(f'the action "{names[chosen]}" of {role(node)} "{name(node)}" was refused')


def set_text(node, value):
    """Replaces the text of an editable field."""
    editable = node.get_editable_text_iface()
    if editable is None:
        raise Failure(f'{role(node)} "{name(node)}" is not editable')
    text = node.get_text_iface()
    if text is not None:
        editable.delete_text(0, text.get_character_count())
    editable.insert_text(0, value, len(value.encode('utf-8')))


def focused(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.FOCUSED)
    except Exception:
        return False


def checked(node):
    try:
        states = node.get_state_set()
        return states.contains(Atspi.StateType.CHECKED) or states.contains(Atspi.StateType.SELECTED)
    except Exception:
        return False


def enabled(node):
    try:
        return node.get_state_set().contains(Atspi.StateType.ENABLED)
    except Exception:
        return False


def text_length(node):
    text = node.get_text_iface()
    return text.get_character_count() if text is not None else 0


def text_of(node):
    text = node.get_text_iface()
    if text is None:
        return name(node)
    return text.get_text(0, text.get_character_count())


def extents(node):
    """x, y, width, height on the screen."""
    e = node.get_component_iface().get_extents(Atspi.CoordType.SCREEN)
    return e.x, e.y, e.width, e.height


def focus(node):
    component = node.get_component_iface()
    if component is not None:
        component.grab_focus()


def dump(root, limit=4000):
    """The tree as text, for the log of a failed step."""
    lines = []
    for node in walk(root):
        lines.append(f'{role(node)}: {name(node)}' + ('' if visible(node) else ' (out of view)'))
        if len(lines) >= limit:
            break
    return '\n'.join(lines)

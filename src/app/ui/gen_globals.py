#!/usr/bin/env python3
"""Generates the C++ globals of the user interface from their schemas.

Each schema (schema/<name>.tsv) describes one global: its header line
    global <TAB> Name <TAB> exported|internal <TAB> note
and one member a line:
    property <TAB> name <TAB> type <TAB> default <TAB> note
    callback <TAB> name <TAB> R(T a, U b) <TAB> <TAB> note
    function <TAB> name <TAB> R(T a, U b) <TAB> <TAB> note
    enum <TAB> Name <TAB> Key=0 Other=2 ... <TAB> <TAB> note
Types: int, bool, float, double, string, model[:Row], record:Name, color,
text: a read-only translated text whose default column names a catalogue
entry ("SharedTexts.cc_field_label"); it follows the window's Language
global; computed: a read-only text built by the hand-written
`compute_<name>(Lang)` of the global from the properties its default column
lists (comma-separated), following them and the language; and
computed:bool, computed:int, computed:float: a read-only value of that type
built by the hand-written `compute_<name>()` from the properties its default
column lists, following them (a listed model is followed through its row
count as well); and enum:Name, one of the kinds an enum line declares (in any
schema; its default column names a key, or is empty for the number 0).
An enum is the QML type Name of the globals' module, whose keys a view
compares with (`Global.kind === Name.Key`), and the C++ `enum class
kelv::app::ui::Name` the handlers read and write. QML still sees the numbers
(the meta-object's property and a callback's argument stay int), so the
values a view, a stored setting or a test holds are the schema's numbers.
A callback may take an enum argument and a record field may be an enum (its
default column names a key, or is empty for the number 0): the C++ field is
the enum class, and QML reads and writes the field as its number, as it does
an enum property. A function and a return value may not.
schema/records.tsv describes the records (value types compared field by
field):
    record <TAB> Name <TAB> note
    field <TAB> name <TAB> type <TAB> default

The alias table (docs/ui/aliases.tsv) may also give a view component's other
name; such a row's canonical name is a component that exists as
<Name>.qml under the views folder (the fifth argument).

Outputs (into the output folder): records.h, enums.h, globals.h, globals.cpp,
globals_record.h, globals_record.cpp, contract_table.cpp, and for tests
recording_handlers.h / recording_handlers.cpp.

A public function's body is written by hand in globals/<snake_name>.cpp.
"""
import os
import re
import sys

CPP = {
    'int': 'int', 'bool': 'bool', 'float': 'float', 'double': 'double',
    'string': 'QString', 'color': 'QColor', 'var': 'QVariant', 'text': 'QString', 'computed': 'QString',
    'computed:bool': 'bool', 'computed:int': 'int', 'computed:float': 'float',
}
DEFAULTS = {'int': '0', 'bool': 'false', 'float': '0.0f', 'double': '0.0',
            'string': '', 'color': '', 'var': ''}


def is_computed(t):
    """A property the global builds itself from others."""
    return t == 'computed' or t.startswith('computed:')


def is_derived(t):
    """A read-only property: a translated text or a computed value."""
    return t == 'text' or is_computed(t)


def fail(msg):
    sys.stderr.write('gen_globals: ' + msg + '\n')
    sys.exit(1)


def snake(name):
    return re.sub(r'(?<!^)(?=[A-Z])', '_', name).lower()


def enum_name(t):
    """The enum an `enum:Name` type names, or None."""
    return t.split(':', 1)[1] if t.startswith('enum:') else None


def cpp_type(t):
    if t in CPP:
        return CPP[t]
    if enum_name(t):
        return enum_name(t)
    if t.startswith('record:'):
        return t.split(':', 1)[1]
    if t == 'model' or t.startswith('model:'):
        return 'kelv::app::ui::RowModelBase*'
    fail('unknown type ' + t)


def param_type(t):
    c = cpp_type(t)
    return c if t in ('int', 'bool', 'float', 'double') or enum_name(t) or c.endswith('*') else 'const ' + c + '&'


def qml_param_type(t):
    """The type QML passes an argument as: an enum travels as its number."""
    return 'int' if enum_name(t) else param_type(t)


def qml_arg(t, b):
    """The argument a QML-called callback hands on to its handler."""
    return f'static_cast<{enum_name(t)}>({b})' if enum_name(t) else b


def parse_enum(name, keys, where):
    """An enum line's keys: `Key=N` words, in the order written."""
    if not re.fullmatch(r'[A-Z][A-Za-z0-9]*', name):
        fail(f'{where}: enum names are CamelCase: {name}')
    values = []
    for word in keys.split():
        m = re.fullmatch(r'([A-Z][A-Za-z0-9]*)=(-?[0-9]+)', word)
        if not m:
            fail(f'{where}: bad enum key {word!r} (Key=number)')
        if any(k == m.group(1) for k, _ in values):
            fail(f'{where}: {name}.{m.group(1)} given twice')
        if any(v == int(m.group(2)) for _, v in values):
            fail(f'{where}: two keys of {name} are {m.group(2)}')
        values.append((m.group(1), int(m.group(2))))
    if not values:
        fail(f'{where}: enum {name} has no key')
    return values


def read_rows(path):
    rows = []
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            cols = line.split('\t')
            rows.append((n, cols + [''] * (6 - len(cols))))
    return rows


def parse_sig(sig, where):
    m = re.fullmatch(r'\s*([\w:]+)\s*\((.*)\)\s*', sig)
    if not m:
        fail(f'{where}: bad signature {sig!r}')
    ret, args = m.group(1), m.group(2).strip()
    params = []
    if args:
        for a in args.split(','):
            parts = a.split()
            if len(parts) != 2:
                fail(f'{where}: bad argument {a!r}')
            params.append((parts[0], parts[1]))
    return ret, params


def ret_cpp(r):
    return 'void' if r == 'void' else cpp_type(r)


def load_records(path):
    records = []
    cur = None
    for n, c in read_rows(path):
        if c[0] == 'record':
            cur = {'name': c[1], 'note': c[2], 'fields': []}
            records.append(cur)
        elif c[0] == 'field':
            if cur is None:
                fail(f'{path}:{n}: field before record')
            cur['fields'].append({'name': c[1], 'type': c[2], 'default': c[3]})
        else:
            fail(f'{path}:{n}: unknown line kind {c[0]}')
    return records


def load_global(path):
    g = None
    for n, c in read_rows(path):
        where = f'{path}:{n}'
        if c[0] == 'global':
            g = {'name': c[1], 'exported': c[2] == 'exported', 'note': c[3], 'members': [], 'enums': []}
            continue
        if g is None:
            fail(where + ': member before the global line')
        if c[0] == 'enum':
            g['enums'].append({'name': c[1], 'values': parse_enum(c[1], c[2], where), 'note': c[4]})
            continue
        kind, name, typ, default, note = c[0], c[1], c[2], c[3], c[4]
        if kind not in ('property', 'callback', 'function'):
            fail(f'{where}: unknown member kind {kind}')
        if not re.fullmatch(r'[a-z][a-z0-9_]*', name):
            fail(f'{where}: member names are snake_case: {name}')
        if any(m['name'] == name for m in g['members']):
            fail(f'{where}: {name} given twice')
        m_inputs = [i.strip() for i in default.split(',')] if kind == 'property' and is_computed(typ) else []
        m = {'kind': kind, 'name': name, 'type': typ, 'default': default, 'note': note, 'inputs': m_inputs}
        if kind == 'property':
            cpp_type(typ)
            if typ == 'text' and not re.fullmatch(r'[A-Z]\w*\.[a-z][a-z0-9_]*', default):
                fail(f'{where}: a text property names its catalogue entry, Table.key')
        else:
            m['ret'], m['params'] = parse_sig(typ, where)
        g['members'].append(m)
    if g is None:
        fail(path + ': no global line')
    props = {m['name'] for m in g['members'] if m['kind'] == 'property'}
    for m in g['members']:
        for inp in m['inputs']:
            if inp not in props:
                fail(f'{path}: {m["name"]} follows {inp}, which is no property of {g["name"]}')
    # Every member's C++ names must be distinct: a callback named like a
    # property's setter would otherwise overload it.
    taken = {}
    for m in g['members']:
        names = ([f'get_{m["name"]}', f'set_{m["name"]}', f'{m["name"]}Changed'] if m['kind'] == 'property'
                 else [m['name'], f'invoke_{m["name"]}'] + ([f'on_{m["name"]}'] if m['kind'] == 'callback' else []))
        if m['kind'] == 'property' and enum_name(m['type']):
            names += [f'get_{m["name"]}_number', f'set_{m["name"]}_number']
        for n in names:
            if n in taken:
                fail(f'{path}: {m["name"]} and {taken[n]} both need the name {n}')
            taken[n] = m['name']
    return g


def followed_models(g):
    """The model properties some computed property follows, in schema order."""
    inputs = {i for m in g['members'] for i in m['inputs']}
    return [m['name'] for m in g['members']
            if m['kind'] == 'property' and m['name'] in inputs and m['type'].startswith('model')]


def has_texts(g):
    return any(m['kind'] == 'property' and m['type'] in ('text', 'computed') for m in g['members'])


# The enums of every schema by name, filled by load_enums().
ENUMS = {}


def load_enums(globs, records):
    """Gathers the enums of every schema and checks the members that use one."""
    taken = {g['name'] for g in globs} | {r['name'] for r in records}
    for g in globs:
        for e in g['enums']:
            if e['name'] in ENUMS or e['name'] in taken:
                fail(f'{g["name"]}: the name {e["name"]} is given twice')
            ENUMS[e['name']] = dict(e, owner=g['name'])
    for r in records:
        for f in r['fields']:
            e = enum_name(f['type'])
            if e is None:
                continue
            where = f'record {r["name"]}.{f["name"]}'
            if any(g['name'] in (f'get_{f["name"]}_number', f'set_{f["name"]}_number') for g in r['fields']):
                fail(f'{where}: its number accessors are named like another field')
            if e not in ENUMS:
                fail(f'{where}: unknown enum {f["type"]}')
            if f['default'] and f['default'] not in {k for k, _ in ENUMS[e]['values']}:
                fail(f'{where}: {f["default"]} is no key of {e}')
    for g in globs:
        for m in g['members']:
            where = f'{g["name"]}.{m["name"]}'
            if m['kind'] == 'property':
                used = [m['type']]
                if enum_name(m['type']) and m['default']:
                    e = ENUMS.get(enum_name(m['type']))
                    if e is not None and m['default'] not in {k for k, _ in e['values']}:
                        fail(f'{where}: {m["default"]} is no key of {e["name"]}')
            else:
                used = [a for a, _ in m['params']]
                if enum_name(m['ret']):
                    fail(f'{where}: a callback or function returns no enum')
                if m['kind'] == 'function' and any(enum_name(a) for a in used):
                    fail(f'{where}: a function takes no enum; a callback may')
            for t in used:
                if enum_name(t) and enum_name(t) not in ENUMS:
                    fail(f'{where}: unknown enum {t}')


def enum_list(globs):
    return [e for g in globs for e in g['enums']]


def default_expr(t, d):
    if enum_name(t):
        return f'{enum_name(t)}::{d}' if d else f'{enum_name(t)}{{}}'
    if t == 'string':
        return f'QStringLiteral({d})' if d else 'QString()'
    if t == 'color':
        return f'QColor(QStringLiteral({d}))' if d else 'QColor()'
    if t.startswith('record:') or t.startswith('model') or t == 'var':
        return '{}' if not d else d
    if t == 'float' and d and not d.endswith('f'):
        return d + ('f' if '.' in d else '.0f')
    return d or DEFAULTS[t]


def gen_records(records):
    out = ['// Generated by gen_globals.py from schema/records.tsv. Do not edit.',
           '#pragma once', '', '#include <QColor>', '#include <QMetaType>', '#include <QString>',
           '#include <QVariant>', '#include <QtQml/qqmlregistration.h>', '']
    if any(enum_name(f['type']) for r in records for f in r['fields']):
        out += ['#include "app/ui/enums.h"', '']
    out += ['namespace kelv::app::ui {', '']
    for r in records:
        out.append(f'// {r["name"]}')
        out.append(f'struct {r["name"]} {{')
        out.append('  Q_GADGET')
        out.append(f'  QML_VALUE_TYPE({r["name"][0].lower() + r["name"][1:]})')
        for f in r['fields']:
            if enum_name(f['type']):
                # QML sees the number, the C++ the enum class.
                out.append(f'  Q_PROPERTY(int {f["name"]} READ get_{f["name"]}_number WRITE set_{f["name"]}_number)')
            else:
                out.append(f'  Q_PROPERTY({cpp_type(f["type"])} {f["name"]} MEMBER {f["name"]})')
        out.append(' public:')
        for f in r['fields']:
            out.append(f'  {cpp_type(f["type"])} {f["name"]} = {default_expr(f["type"], f["default"])};')
        for f in r['fields']:
            e = enum_name(f['type'])
            if e:
                nm = f['name']
                out.append(f'  int get_{nm}_number() const {{ return static_cast<int>({nm}); }}')
                out.append(f'  void set_{nm}_number(int value) {{ {nm} = static_cast<{e}>(value); }}')
        out.append(f'  friend bool operator==(const {r["name"]}&, const {r["name"]}&) = default;')
        out.append('};')
        out.append('')
    out.append('}  // namespace kelv::app::ui')
    out.append('')
    for r in records:
        out.append(f'Q_DECLARE_METATYPE(kelv::app::ui::{r["name"]})')
    return '\n'.join(out) + '\n'


def gen_enums(globs):
    out = ['// Generated by gen_globals.py from schema/*.tsv. Do not edit.',
           '//',
           '// The kinds the views compare. Each is a QML type of the globals\' module',
           '// (`Name.Key` in a view) and an enum class of kelv::app::ui for the C++.',
           '// The numbers are the ones QML and the stored settings hold.',
           '#pragma once', '', '#include <QObject>', '#include <QtQml/qqmlregistration.h>', '',
           'namespace kelv::app::ui {', '']
    for e in enum_list(globs):
        n = e['name']
        ns = snake(n) + '_enum'
        if e['note']:
            out.append(f'// {n}: {e["note"]}')
        out.append(f'namespace {ns} {{')
        out.append('Q_NAMESPACE')
        out.append(f'QML_NAMED_ELEMENT({n})')
        out.append(f'enum class {n} : int {{')
        for k, v in e['values']:
            out.append(f'  {k} = {v},')
        out.append('};')
        out.append(f'Q_ENUM_NS({n})')
        out.append(f'}}  // namespace {ns}')
        out.append(f'using {ns}::{n};')
        out.append('')
    out.append('}  // namespace kelv::app::ui')
    return '\n'.join(out) + '\n'


def gen_globals_h(globs):
    out = ['// Generated by gen_globals.py from schema/*.tsv. Do not edit.',
           '//',
           '// One class a global. Each is a QML singleton whose instance belongs',
           '// to the globals record of the engine that asks for it, so every',
           '// window (engine) has its own set.',
           '#pragma once', '', '#include <QColor>', '#include <QObject>', '#include <QPointer>',
           '#include <QString>', '#include <QStringList>', '#include <QVariant>', '#include <QtQml/qqmlregistration.h>',
           '#include <functional>', '',
           '#include "app/texts/catalogue.h"', '#include "app/ui/callback.h"', '#include "app/ui/enums.h"',
           '#include "app/ui/records.h"',
           '#include "app/ui/row_model.h"', '',
           'class QQmlEngine;', 'class QJSEngine;', '',
           'namespace kelv::app::ui {', '']
    for g in globs:
        n = g['name']
        out.append(f'class {n} : public QObject {{')
        out.append('  Q_OBJECT')
        out.append('  QML_SINGLETON')
        out.append(f'  QML_NAMED_ELEMENT({n})')
        for m in g['members']:
            if m['kind'] == 'property' and is_derived(m['type']):
                out.append(f'  Q_PROPERTY({cpp_type(m["type"])} {m["name"]} READ get_{m["name"]} '
                           f'NOTIFY {m["name"]}Changed)')
            elif m['kind'] == 'property' and enum_name(m['type']):
                out.append(f'  Q_PROPERTY(int {m["name"]} READ get_{m["name"]}_number WRITE set_{m["name"]}_number '
                           f'NOTIFY {m["name"]}Changed)')
            elif m['kind'] == 'property':
                t = cpp_type(m['type'])
                out.append(f'  Q_PROPERTY({t} {m["name"]} READ get_{m["name"]} WRITE set_{m["name"]} '
                           f'NOTIFY {m["name"]}Changed)')
        out.append('')
        out.append(' public:')
        out.append('  // No default constructor: QML must ask create() for the record\'s instance.')
        out.append(f'  explicit {n}(QObject* parent);')
        out.append(f'  static {n}* create(QQmlEngine* qml, QJSEngine* js);')
        out.append('')
        for m in g['members']:
            nm = m['name']
            if m['kind'] == 'property' and m['type'] == 'computed':
                out.append(f'  QString get_{nm}() const {{ return compute_{nm}(window_language()); }}')
            elif m['kind'] == 'property' and is_computed(m['type']):
                out.append(f'  {cpp_type(m["type"])} get_{nm}() const {{ return compute_{nm}(); }}')
            elif m['kind'] == 'property' and m['type'] == 'text':
                key = m['default'].replace('.', '_')
                out.append(f'  QString get_{nm}() const {{ return window_text(kelv::app::texts::TextKey::{key}); }}')
            elif m['kind'] == 'property':
                t = m['type']
                c = cpp_type(t)
                out.append(f'  {c} get_{nm}() const {{ return {nm}_; }}')
                if t == 'float' or t == 'double':
                    same = f'!({nm}_ != value)'
                elif t.startswith('model'):
                    same = f'{nm}_ == value'
                else:
                    same = f'{nm}_ == value'
                out.append(f'  void set_{nm}({param_type(t)} value) {{')
                out.append(f'    if ({same}) return;')
                if t.startswith('model'):
                    out.append('    if (value != nullptr && value->parent() == nullptr) value->setParent(this);')
                out.append(f'    {nm}_ = value;')
                out.append(f'    Q_EMIT {nm}Changed();')
                out.append('  }')
            elif m['kind'] == 'callback':
                r = ret_cpp(m['ret'])
                ps = ', '.join(f'{param_type(a)} {b}' for a, b in m['params'])
                pt = ', '.join(param_type(a) for a, _ in m['params'])
                args = ', '.join(b for _, b in m['params'])
                qps = ', '.join(f'{qml_param_type(a)} {b}' for a, b in m['params'])
                qargs = ', '.join(qml_arg(a, b) for a, b in m['params'])
                out.append(f'  using {nm}_handler = std::function<{r}({pt})>;')
                out.append(f'  void on_{nm}({nm}_handler handler) {{ {nm}_.install(std::move(handler)); }}')
                out.append(f'  {r} invoke_{nm}({ps}) {{ return {nm}_.run({args}); }}')
                out.append(f'  Q_INVOKABLE {r} {nm}({qps}) {{ return {nm}_.run({qargs}); }}')
            else:
                r = ret_cpp(m['ret'])
                ps = ', '.join(f'{param_type(a)} {b}' for a, b in m['params'])
                args = ', '.join(b for _, b in m['params'])
                out.append(f'  Q_INVOKABLE {r} {nm}({ps});')
                out.append(f'  {r} invoke_{nm}({ps}) {{ return {nm}({args}); }}')
        out.append('  // The callbacks that no handler was installed on, by name.')
        out.append('  QStringList callbacks_without_handler() const {')
        out.append('    QStringList out;')
        for m in g['members']:
            if m['kind'] == 'callback':
                out.append(f'    if (!{m["name"]}_.installed()) out << QStringLiteral("{m["name"]}");')
        out.append('    return out;')
        out.append('  }')
        if has_texts(g):
            out.append('  // Tells the bindings of every translated text that the language changed.')
            out.append('  void language_changed() {')
            for m in g['members']:
                if m['kind'] == 'property' and m['type'] in ('text', 'computed'):
                    out.append(f'    Q_EMIT {m["name"]}Changed();')
            out.append('  }')
            out.append('')
            out.append(' private:')
            out.append('  QString window_text(kelv::app::texts::TextKey key) const;')
            out.append('  kelv::app::texts::Lang window_language() const;')
            for m in g['members']:
                if m['kind'] == 'property' and m['type'] == 'computed':
                    out.append(f'  QString compute_{m["name"]}(kelv::app::texts::Lang lang) const;')
            out.append('')
        typed = [m for m in g['members'] if m['kind'] == 'property' and is_computed(m['type'])
                 and m['type'] != 'computed']
        if typed or followed_models(g):
            out.append(' private:')
            for m in typed:
                out.append(f'  {cpp_type(m["type"])} compute_{m["name"]}() const;')
            for inp in followed_models(g):
                out.append(f'  // Re-aims the row-count link when {inp} is replaced.')
                out.append(f'  void follow_{inp}_count();')
                out.append(f'  QMetaObject::Connection {inp}_count_link_;')
            out.append('')
        numbered = [m for m in g['members'] if m['kind'] == 'property' and enum_name(m['type'])]
        if numbered:
            out.append(' private:')
            out.append('  // The number QML reads and writes for an enum property.')
            for m in numbered:
                nm, e = m['name'], enum_name(m['type'])
                out.append(f'  int get_{nm}_number() const {{ return static_cast<int>({nm}_); }}')
                out.append(f'  void set_{nm}_number(int value) {{ set_{nm}(static_cast<{e}>(value)); }}')
            out.append('')
        out.append('')
        out.append(' Q_SIGNALS:')
        for m in g['members']:
            if m['kind'] == 'property':
                out.append(f'  void {m["name"]}Changed();')
        out.append('')
        out.append(' private:')
        for m in g['members']:
            nm = m['name']
            if m['kind'] == 'property' and is_derived(m['type']):
                continue
            if m['kind'] == 'property':
                t = m['type']
                if t.startswith('model'):
                    out.append(f'  {cpp_type(t)} {nm}_ = nullptr;')
                else:
                    out.append(f'  {cpp_type(t)} {nm}_ = {default_expr(t, m["default"])};')
            elif m['kind'] == 'callback':
                r = ret_cpp(m['ret'])
                pt = ', '.join(param_type(a) for a, _ in m['params'])
                out.append(f'  Callback<{r}({pt})> {nm}_;')
        out.append('};')
        out.append('')
    out.append('}  // namespace kelv::app::ui')
    return '\n'.join(out) + '\n'


def gen_globals_cpp(globs):
    out = ['// Generated by gen_globals.py from schema/*.tsv. Do not edit.',
           '#include "app/ui/globals.h"', '', '#include <QJSEngine>', '#include <QQmlEngine>', '',
           '#include "app/ui/globals_record.h"', '', 'namespace kelv::app::ui {', '']
    for g in globs:
        n = g['name']
        out.append(f'{n}::{n}(QObject* parent) : QObject(parent) {{')
        for m in g['members']:
            if m['kind'] == 'property' and is_computed(m["type"]):
                for inp in m['inputs']:
                    out.append(f'  connect(this, &{n}::{inp}Changed, this, &{n}::{m["name"]}Changed);')
        for m in g['members']:
            t = m['type']
            if m['kind'] == 'property' and t.startswith('model:'):
                row = t.split(':', 1)[1]
                out.append(f'  {m["name"]}_ = new RowModel<{row}>(this);')
        for inp in followed_models(g):
            out.append(f'  connect(this, &{n}::{inp}Changed, this, &{n}::follow_{inp}_count);')
            out.append(f'  follow_{inp}_count();')
        out.append('}')
        out.append('')
        for inp in followed_models(g):
            users = [m['name'] for m in g['members'] if inp in m['inputs']]
            out.append(f'void {n}::follow_{inp}_count() {{')
            out.append(f'  disconnect({inp}_count_link_);')
            out.append(f'  if ({inp}_ == nullptr) return;')
            out.append(f'  {inp}_count_link_ = connect({inp}_, &RowModelBase::count_changed, this, [this] {{')
            for u in users:
                out.append(f'    Q_EMIT {u}Changed();')
            out.append('  });')
            out.append('}')
            out.append('')
        if has_texts(g):
            out.append(f'kelv::app::texts::Lang {n}::window_language() const {{')
            out.append('  const auto* record = qobject_cast<const GlobalsRecord*>(parent());')
            out.append('  return kelv::app::texts::language_of(record != nullptr ? record->language_number() : 0.0);')
            out.append('}')
            out.append('')
            out.append(f'QString {n}::window_text(kelv::app::texts::TextKey key) const {{')
            out.append('  const auto text = kelv::app::texts::text(key, window_language());')
            out.append('  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));')
            out.append('}')
            out.append('')
        out.append(f'{n}* {n}::create(QQmlEngine* qml, QJSEngine*) {{')
        out.append(f'  {n}* self = &GlobalsRecord::require(qml).{snake(n)}();')
        out.append('  QJSEngine::setObjectOwnership(self, QJSEngine::CppOwnership);')
        out.append('  return self;')
        out.append('}')
        out.append('')
    out.append('}  // namespace kelv::app::ui')
    return '\n'.join(out) + '\n'


def gen_record_h(globs):
    out = ['// Generated by gen_globals.py from schema/*.tsv. Do not edit.',
           '//',
           '// The globals of one window: one instance of every global, created',
           '// together with their defaults and attached to the window\'s engine.',
           '// `require` on an engine without a record is a programming error.',
           '#pragma once', '', '#include <QObject>', '', '#include "app/ui/globals.h"', '',
           'class QQmlEngine;', '', 'namespace kelv::app::ui {', '',
           'class GlobalsRecord : public QObject {',
           '  Q_OBJECT', '', ' public:',
           '  // Creates the record as a child of the engine; a second call returns the first record.',
           '  static GlobalsRecord& attach(QQmlEngine& engine);',
           '  // The engine\'s record, or null.',
           '  static GlobalsRecord* of(const QQmlEngine* engine);',
           '  // The engine\'s record; stops the process when there is none.',
           '  static GlobalsRecord& require(const QQmlEngine* engine);', '',
           '  template <class G> G& global();', '',
           '  double language_number() const;', '']
    for g in globs:
        out.append(f'  {g["name"]}& {snake(g["name"])}() {{ return *{snake(g["name"])}_; }}')
    out += ['', ' private:', '  explicit GlobalsRecord(QObject* parent);', '']
    for g in globs:
        out.append(f'  {g["name"]}* {snake(g["name"])}_;')
    out += ['};', '']
    for g in globs:
        out.append(f'template <> inline {g["name"]}& GlobalsRecord::global<{g["name"]}>() {{ return {snake(g["name"])}(); }}')
    out += ['', '}  // namespace kelv::app::ui']
    return '\n'.join(out) + '\n'


def gen_record_cpp(globs):
    out = ['// Generated by gen_globals.py from schema/*.tsv. Do not edit.',
           '#include "app/ui/globals_record.h"', '', '#include <QQmlEngine>', '',
           '#include "shim/fatal.h"', '', 'namespace kelv::app::ui {', '',
           'namespace {', 'constexpr const char* kRecordName = "kelv_globals_record";', '}  // namespace', '',
           'GlobalsRecord::GlobalsRecord(QObject* parent) : QObject(parent) {',
           '  setObjectName(QString::fromLatin1(kRecordName));']
    for g in globs:
        out.append(f'  {snake(g["name"])}_ = new {g["name"]}(this);')
    for g in globs:
        if has_texts(g):
            sn = snake(g['name'])
            out.append(f'  connect(language_, &Language::languageChanged, {sn}_, &{g["name"]}::language_changed);')
    out += ['}', '',
            'double GlobalsRecord::language_number() const { return language_->get_language(); }', '',
            'GlobalsRecord& GlobalsRecord::attach(QQmlEngine& engine) {',
            '  if (GlobalsRecord* existing = of(&engine)) return *existing;',
            '  return *new GlobalsRecord(&engine);',
            '}', '',
            'GlobalsRecord* GlobalsRecord::of(const QQmlEngine* engine) {',
            '  if (engine == nullptr) return nullptr;',
            '  return engine->findChild<GlobalsRecord*>(QString::fromLatin1(kRecordName), Qt::FindDirectChildrenOnly);',
            '}', '',
            'GlobalsRecord& GlobalsRecord::require(const QQmlEngine* engine) {',
            '  GlobalsRecord* record = of(engine);',
            '  if (record == nullptr) kelv::shim::fatal("globals asked of an engine without a globals record");',
            '  return *record;',
            '}', '', '}  // namespace kelv::app::ui']
    return '\n'.join(out) + '\n'


def c_str(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def alias_components(globs, records, aliases, views_dir):
    """The canonical names of alias rows that are view components: neither a
    global, a record nor a member, and the name of a QML file of the views."""
    known = {g['name'] for g in globs} | {r['name'] for r in records}
    known |= {f'{g["name"]}.{m["name"]}' for g in globs for m in g['members']}
    files = set()
    for _, _, names in os.walk(views_dir):
        files |= {n[:-4] for n in names if n.endswith('.qml')}
    return sorted({a[1] for a in aliases if a[1] not in known and '.' not in a[1] and a[1] in files})


def gen_table(globs, records, aliases, components):
    out = ['// Generated by gen_globals.py from schema/*.tsv and docs/ui/aliases.tsv. Do not edit.',
           '#include "app/ui/contract.h"', '', 'namespace kelv::app::ui {', '',
           'std::span<const ContractGlobal> contract_globals() {',
           '  static const ContractGlobal table[] = {']
    for g in globs:
        out.append(f'    {{{c_str(g["name"])}, {"true" if g["exported"] else "false"}, {c_str(g["note"])}}},')
    out += ['  };', '  return table;', '}', '',
            'std::span<const ContractMember> contract_members() {',
            '  static const ContractMember table[] = {']
    for g in globs:
        for m in g['members']:
            out.append(f'    {{{c_str(g["name"])}, {c_str(m["name"])}, MemberKind::{m["kind"].capitalize()}, '
                       f'{c_str(m["type"])}, {c_str(m["note"])}}},')
    out += ['  };', '  return table;', '}', '',
            'std::span<const ContractRecord> contract_records() {',
            '  static const ContractRecord table[] = {']
    for r in records:
        out.append(f'    {{{c_str(r["name"])}, {len(r["fields"])}, {c_str(r["note"])}}},')
    out += ['  };', '  return table;', '}', '',
            'std::span<const ContractAlias> contract_aliases() {',
            '  static const ContractAlias table[] = {']
    for a in aliases:
        out.append(f'    {{{c_str(a[0])}, {c_str(a[1])}, {c_str(a[2])}}},')
    out += ['  };', '  return table;', '}', '',
            'std::span<const std::string_view> contract_components() {',
            '  static const std::string_view table[] = {']
    for c in components:
        out.append(f'    {c_str(c)},')
    if not components:
        out.append('    "",')  # an array cannot be empty; no name is ""
    out += ['  };', f'  return std::span(table, {len(components)});', '}', '', '}  // namespace kelv::app::ui']
    return '\n'.join(out) + '\n'


def gen_recording(globs):
    h = ['// Generated by gen_globals.py from schema/*.tsv. Do not edit.',
         '//',
         '// Installs on every callback of a globals record a handler that writes',
         '// "Global.callback(arg, ...)" to the recorder and returns the default.',
         '#pragma once', '', '#include <QString>', '#include <QStringList>', '',
         '#include "app/ui/globals_record.h"', '', 'namespace kelv::test::ui {', '',
         'struct CallRecorder {', '  QStringList calls;', '};', '',
         'void install_recording_handlers(kelv::app::ui::GlobalsRecord& record, CallRecorder& recorder);', '',
         '}  // namespace kelv::test::ui']
    c = ['// Generated by gen_globals.py from schema/*.tsv. Do not edit.',
         '#include "support/ui/recording_handlers.h"', '', '#include <QVariant>', '',
         'namespace kelv::test::ui {', '', 'namespace {',
         'template <class T> QString shown(const T& value) { return QVariant::fromValue(value).toString(); }',
         '}  // namespace', '',
         'void install_recording_handlers(kelv::app::ui::GlobalsRecord& record, CallRecorder& recorder) {',
         '  using namespace kelv::app::ui;']
    for g in globs:
        for m in g['members']:
            if m['kind'] != 'callback':
                continue
            ps = ', '.join(f'{param_type(a)} {b}' for a, b in m['params'])
            r = ret_cpp(m['ret'])
            shown = ' + QStringLiteral(", ") + '.join(
                f'shown(static_cast<int>({b}))' if enum_name(a) else f'shown({b})' for a, b in m['params']) or 'QString()'
            ret = '' if r == 'void' else f' return {r}{{}};'
            c.append(f'  record.{snake(g["name"])}().on_{m["name"]}([&recorder]({ps}) -> {r} {{')
            c.append(f'    recorder.calls.append(QStringLiteral("{g["name"]}.{m["name"]}(") + {shown} + QStringLiteral(")"));{ret}')
            c.append('  });')
    c += ['}', '', '}  // namespace kelv::test::ui']
    return '\n'.join(h) + '\n', '\n'.join(c) + '\n'


def write(path, text):
    old = None
    if os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            old = f.read()
    if old != text:
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)


def main():
    if len(sys.argv) != 6:
        fail('usage: gen_globals.py SCHEMA_DIR ALIASES_TSV OUT_DIR TEST_OUT_DIR VIEWS_DIR')
    schema_dir, aliases_path, out_dir, test_dir, views_dir = sys.argv[1:]
    records = load_records(os.path.join(schema_dir, 'records.tsv'))
    globs = []
    for name in sorted(os.listdir(schema_dir)):
        if name.endswith('.tsv') and name != 'records.tsv':
            globs.append(load_global(os.path.join(schema_dir, name)))
    names = [g['name'] for g in globs]
    if len(set(names)) != len(names):
        fail('a global is described twice')
    load_enums(globs, records)
    known = {r['name'] for r in records}
    for g in globs:
        for m in g['members']:
            for t in [m['type']] if m['kind'] == 'property' else [m['ret']] + [a for a, _ in m['params']]:
                if t.startswith('record:') and t.split(':', 1)[1] not in known:
                    fail(f'{g["name"]}.{m["name"]}: unknown record {t}')
    aliases = []
    for n, c in read_rows(aliases_path):
        if c[0] == 'alias':
            continue  # header line
        aliases.append((c[0], c[1], c[2]))
    os.makedirs(os.path.join(out_dir, 'app', 'ui'), exist_ok=True)
    os.makedirs(os.path.join(test_dir, 'support', 'ui'), exist_ok=True)
    ui = os.path.join(out_dir, 'app', 'ui')
    write(os.path.join(ui, 'records.h'), gen_records(records))
    write(os.path.join(ui, 'enums.h'), gen_enums(globs))
    write(os.path.join(ui, 'globals.h'), gen_globals_h(globs))
    write(os.path.join(ui, 'globals.cpp'), gen_globals_cpp(globs))
    write(os.path.join(ui, 'globals_record.h'), gen_record_h(globs))
    write(os.path.join(ui, 'globals_record.cpp'), gen_record_cpp(globs))
    components = alias_components(globs, records, aliases, views_dir)
    write(os.path.join(ui, 'contract_table.cpp'), gen_table(globs, records, aliases, components))
    rh, rc = gen_recording(globs)
    write(os.path.join(test_dir, 'support', 'ui', 'recording_handlers.h'), rh)
    write(os.path.join(test_dir, 'support', 'ui', 'recording_handlers.cpp'), rc)


if __name__ == '__main__':
    main()

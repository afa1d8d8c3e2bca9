// The address pages' texts carry %1, %2… where the page puts its values;
// they are replaced in one pass, so a value that itself holds "%2" is
// shown as it is.
.pragma library

function fill(template, values) {
    return template.replace(/%(\d)/g, function (whole, n) {
        const i = Number(n) - 1
        return i >= 0 && i < values.length ? String(values[i]) : whole
    })
}

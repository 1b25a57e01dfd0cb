// The log sink's record of a report's query: the query as the client sent it, with every byte
// outside printable ASCII written as "%XY" (upper-case hex), as the player escapes them itself.
// A raw byte and its "%XY" decode to the same byte, so nothing of the report is lost, and each
// line of reports.log is ASCII, so valid JSON whatever bytes a client sent (the log format's
// escape=json then takes care of quotes and backslashes).
const HexDigits = '0123456789ABCDEF';

function query(r) {
    const raw = r.rawVariables.args;
    if (!raw) return '';
    const parts = [];
    for (let i = 0; i < raw.length; i++) {
        const byte = raw[i];
        parts.push(byte > 0x20 && byte < 0x7f ? String.fromCharCode(byte)
                                              : '%' + HexDigits[byte >> 4] + HexDigits[byte & 15]);
    }
    return parts.join('');
}

export default { query };

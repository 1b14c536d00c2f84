// Shell Link (.lnk) files built byte by byte for the browser tests' stand-in drive:
// the 76-byte header and a LinkInfo block naming a local base path.

const FILETIME_EPOCH_MS = Date.UTC(1601, 0, 1);

function writeFileTime(buffer, offset, ms) {
  const ticks = BigInt(ms - FILETIME_EPOCH_MS) * 10_000n;
  buffer.writeBigUInt64LE(ticks, offset);
}

/**
 * A Shell Link whose LinkInfo names `target` as its local base path; `times` (creation,
 * access, write, each milliseconds since the epoch) and `size` fill the header's fields.
 */
export function shellLink(target, { times = {}, size = 0 } = {}) {
  const header = Buffer.alloc(76);
  header.writeUInt32LE(0x4c, 0);
  Buffer.from("0114020000000000c000000000000046", "hex").copy(header, 4);
  header.writeUInt32LE(0x2, 20); // HasLinkInfo
  if (times.creation !== undefined) writeFileTime(header, 28, times.creation);
  if (times.access !== undefined) writeFileTime(header, 36, times.access);
  if (times.write !== undefined) writeFileTime(header, 44, times.write);
  header.writeUInt32LE(size, 52);
  header.writeUInt32LE(1, 60); // show normal
  const base = Buffer.concat([Buffer.from(target, "latin1"), Buffer.alloc(1)]);
  const info = Buffer.alloc(28);
  info.writeUInt32LE(28 + base.length, 0);
  info.writeUInt32LE(0x1c, 4);
  info.writeUInt32LE(0x1, 8);
  info.writeUInt32LE(28, 16); // local base path
  return Buffer.concat([header, info, base, Buffer.alloc(4)]);
}

// A file manager stand-in on the session bus: owns org.freedesktop.FileManager1
// and records the items of every ShowItems call, as a desktop's file manager
// would receive them when the app reveals a file. Speaks just enough of the
// D-Bus wire protocol (little-endian messages, EXTERNAL authentication) to
// own a name and answer one method; the bus is the one in
// DBUS_SESSION_BUS_ADDRESS (scripts/with-display starts a private one).
import { connect } from 'node:net';

const SERVICE = 'org.freedesktop.FileManager1';
const PATH = '/org/freedesktop/FileManager1';

const CALL = 1;
const RETURN = 2;
const ERROR = 3;
// Header field codes and the type each one carries.
const FIELDS = { path: [1, 'o'], interface: [2, 's'], member: [3, 's'], error: [4, 's'] };
Object.assign(FIELDS, { replySerial: [5, 'u'], destination: [6, 's'], sender: [7, 's'] });
Object.assign(FIELDS, { signature: [8, 'g'] });
const FIELD_NAMES = Object.fromEntries(Object.entries(FIELDS).map(([n, [code]]) => [code, n]));

/** Writes D-Bus values with alignment counted from the message's start. */
class Writer {
	#parts = [];
	length = 0;
	#push(buffer) {
		this.#parts.push(buffer);
		this.length += buffer.length;
	}
	align(n) {
		const pad = (n - (this.length % n)) % n;
		if (pad) this.#push(Buffer.alloc(pad));
	}
	byte(value) {
		this.#push(Buffer.from([value]));
	}
	uint32(value) {
		this.align(4);
		const b = Buffer.alloc(4);
		b.writeUInt32LE(value);
		this.#push(b);
	}
	string(value) {
		const bytes = Buffer.from(value, 'utf8');
		this.uint32(bytes.length);
		this.#push(Buffer.concat([bytes, Buffer.alloc(1)]));
	}
	signature(value) {
		this.byte(value.length);
		this.#push(Buffer.from(`${value}\0`, 'latin1'));
	}
	value(type, value) {
		if (type === 'u') this.uint32(value);
		else if (type === 'g') this.signature(value);
		else this.string(value);
	}
	buffer() {
		return Buffer.concat(this.#parts);
	}
}

/** Reads D-Bus values from a message, alignment counted from its start. */
class Reader {
	constructor(buffer, at = 0) {
		this.buffer = buffer;
		this.at = at;
	}
	align(n) {
		this.at += (n - (this.at % n)) % n;
	}
	byte() {
		return this.buffer[this.at++];
	}
	uint32() {
		this.align(4);
		const value = this.buffer.readUInt32LE(this.at);
		this.at += 4;
		return value;
	}
	string() {
		const length = this.uint32();
		const text = this.buffer.toString('utf8', this.at, this.at + length);
		this.at += length + 1;
		return text;
	}
	signature() {
		const length = this.byte();
		const text = this.buffer.toString('latin1', this.at, this.at + length);
		this.at += length + 1;
		return text;
	}
	value(type) {
		if (type === 'u') return this.uint32();
		if (type === 'g') return this.signature();
		if (type === 's' || type === 'o') return this.string();
		if (type === 'y') return this.byte();
		if (type === 'as') {
			const bytes = this.uint32();
			const end = this.at + bytes;
			const list = [];
			while (this.at < end) list.push(this.string());
			return list;
		}
		throw new Error(`the stand-in reads no values of type ${type}`);
	}
}

function encode(type, serial, fields, signature = '', values = []) {
	const w = new Writer();
	w.byte('l'.charCodeAt(0));
	w.byte(type);
	w.byte(type === CALL ? 0 : 1); // answers expect no reply
	w.byte(1);
	w.uint32(0); // body length, set below
	w.uint32(serial);
	const all = { ...fields, ...(signature ? { signature } : {}) };
	const headers = new Writer();
	for (const [name, value] of Object.entries(all)) {
		const [code, kind] = FIELDS[name];
		headers.align(8);
		headers.byte(code);
		headers.signature(kind);
		headers.value(kind, value);
	}
	// The fields array starts at offset 16, already 8-aligned: its own alignment holds.
	const fieldBytes = headers.buffer();
	w.uint32(fieldBytes.length);
	const head = Buffer.concat([w.buffer(), fieldBytes]);
	const padded = Buffer.concat([head, Buffer.alloc((8 - (head.length % 8)) % 8)]);
	const body = new Writer();
	const types = signature.match(/as|./g) ?? [];
	types.forEach((kind, i) => body.value(kind, values[i]));
	const bodyBytes = body.buffer();
	padded.writeUInt32LE(bodyBytes.length, 4);
	return Buffer.concat([padded, bodyBytes]);
}

/** One whole message from the front of `buffer`, or null while it is incomplete. */
function decode(buffer) {
	if (buffer.length < 16) return null;
	if (buffer[0] !== 'l'.charCodeAt(0)) throw new Error('a big-endian message on the bus');
	const bodyLength = buffer.readUInt32LE(4);
	const fieldsLength = buffer.readUInt32LE(12);
	const headerEnd = 16 + fieldsLength + ((8 - ((16 + fieldsLength) % 8)) % 8);
	const total = headerEnd + bodyLength;
	if (buffer.length < total) return null;
	const message = { type: buffer[1], serial: buffer.readUInt32LE(8), size: total, fields: {} };
	const r = new Reader(buffer, 16);
	while (r.at < 16 + fieldsLength) {
		r.align(8);
		const code = r.byte();
		const kind = r.signature();
		message.fields[FIELD_NAMES[code] ?? code] = r.value(kind);
	}
	const body = new Reader(buffer.subarray(0, total), headerEnd);
	// Alignment in the body is counted from the body's start, which is 8-aligned.
	const types = (message.fields.signature ?? '').match(/as|./g) ?? [];
	try {
		message.body = types.map((kind) => body.value(kind));
	} catch {
		message.body = null; // a message of no interest to the stand-in
	}
	return message;
}

function socketPath(address) {
	for (const entry of address.split(';')) {
		const [transport, rest = ''] = entry.split(':');
		if (transport !== 'unix') continue;
		const keys = Object.fromEntries(rest.split(',').map((kv) => kv.split('=')));
		if (keys.path) return decodeURIComponent(keys.path);
		if (keys.abstract) return `\0${decodeURIComponent(keys.abstract)}`;
	}
	throw new Error(`no unix socket in the bus address ${address}`);
}

/**
 * Starts the stand-in; resolves once it owns the name. `shown` lists the
 * item URIs of every ShowItems call in order; `close()` leaves the bus.
 */
export async function startFileManager(address = process.env.DBUS_SESSION_BUS_ADDRESS) {
	if (!address) throw new Error('no session bus: run under scripts/with-display');
	const socket = connect(socketPath(address));
	await new Promise((resolve, reject) => socket.once('connect', resolve).once('error', reject));
	const uid = String(process.getuid());
	socket.write(`\0AUTH EXTERNAL ${Buffer.from(uid).toString('hex')}\r\n`);
	let pending = Buffer.alloc(0);
	await new Promise((resolve, reject) => {
		const onData = (chunk) => {
			pending = Buffer.concat([pending, chunk]);
			const end = pending.indexOf('\r\n');
			if (end < 0) return;
			socket.off('data', onData);
			const line = pending.subarray(0, end).toString('latin1');
			pending = pending.subarray(end + 2);
			if (line.startsWith('OK ')) resolve();
			else reject(new Error(`the bus refused the stand-in: ${line}`));
		};
		socket.on('data', onData);
	});
	socket.write('BEGIN\r\n');

	let serial = 0;
	const waiting = new Map();
	const shown = [];
	const callBus = (member, signature = '', values = []) => {
		const id = ++serial;
		const fields = {
			path: '/org/freedesktop/DBus',
			interface: 'org.freedesktop.DBus',
			member,
			destination: 'org.freedesktop.DBus'
		};
		socket.write(encode(CALL, id, fields, signature, values));
		return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
	};
	const answer = (call, type, extra = {}) =>
		socket.write(
			encode(type, ++serial, {
				replySerial: call.serial,
				destination: call.fields.sender,
				...extra
			})
		);

	const onMessage = (m) => {
		if (m.type === RETURN || m.type === ERROR) {
			const wait = waiting.get(m.fields.replySerial);
			waiting.delete(m.fields.replySerial);
			if (m.type === RETURN) wait?.resolve(m.body);
			else wait?.reject(new Error(`${m.fields.error}: ${m.body?.[0] ?? ''}`));
			return;
		}
		if (m.type !== CALL) return;
		if (m.fields.interface === SERVICE && m.fields.member === 'ShowItems' && m.body) {
			shown.push(...m.body[0]);
			answer(m, RETURN);
		} else {
			answer(m, ERROR, { error: 'org.freedesktop.DBus.Error.UnknownMethod' });
		}
	};
	socket.on('data', (chunk) => {
		pending = Buffer.concat([pending, chunk]);
		for (let m = decode(pending); m; m = decode(pending)) {
			pending = pending.subarray(m.size);
			onMessage(m);
		}
	});
	socket.on('error', () => undefined);

	await callBus('Hello');
	// Flags 4: fail instead of queueing when another program owns the name.
	const [owned] = await callBus('RequestName', 'su', [SERVICE, 4]);
	if (owned !== 1) throw new Error(`${SERVICE} is owned by another program (answer ${owned})`);
	return {
		shown,
		path: PATH,
		close: () => new Promise((resolve) => socket.end(resolve))
	};
}

// A stand-in for the desktop's notification service on the session bus: it
// owns org.freedesktop.Notifications, answers Notify with an id as a
// notification daemon does and records what it was asked to show. Speaks the
// D-Bus wire protocol itself (little-endian, EXTERNAL authentication), so the
// tests need nothing beyond the bus of scripts/with-display.
import { connect } from 'node:net';

const NAME = 'org.freedesktop.Notifications';
const METHOD_CALL = 1;
const METHOD_RETURN = 2;
const ERROR = 3;

const align = (n, to) => (n + to - 1) & ~(to - 1);

/** Writes D-Bus values at their alignment, offsets counted from the message start. */
class Writer {
	constructor(base = 0) {
		this.base = base;
		this.parts = [];
		this.length = 0;
	}
	pad(to) {
		const gap = align(this.base + this.length, to) - (this.base + this.length);
		if (gap) this.raw(Buffer.alloc(gap));
	}
	raw(buffer) {
		this.parts.push(buffer);
		this.length += buffer.length;
	}
	byte(v) {
		this.raw(Buffer.from([v]));
	}
	u32(v) {
		this.pad(4);
		const b = Buffer.alloc(4);
		b.writeUInt32LE(v);
		this.raw(b);
	}
	string(v) {
		const text = Buffer.from(v, 'utf8');
		this.u32(text.length);
		this.raw(Buffer.concat([text, Buffer.alloc(1)]));
	}
	signature(v) {
		this.byte(v.length);
		this.raw(Buffer.from(`${v}\0`, 'ascii'));
	}
	buffer() {
		return Buffer.concat(this.parts);
	}
}

function message(type, serial, fields, body = { signature: '', write: () => {} }) {
	const bodyWriter = new Writer();
	body.write(bodyWriter);
	const head = new Writer();
	head.raw(Buffer.from([0x6c, type, 0, 1]));
	head.u32(bodyWriter.length);
	head.u32(serial);
	const list = new Writer(16);
	const all = body.signature ? [...fields, [8, 'g', body.signature]] : fields;
	for (const [code, sig, value] of all) {
		list.pad(8);
		list.byte(code);
		list.signature(sig);
		if (sig === 'u') list.u32(value);
		else if (sig === 'g') list.signature(value);
		else list.string(value);
	}
	head.u32(list.length);
	head.raw(list.buffer());
	head.pad(8);
	return Buffer.concat([head.buffer(), bodyWriter.buffer()]);
}

/** Reads values from a message buffer, aligned from its start. */
class Reader {
	constructor(buffer, at) {
		this.buffer = buffer;
		this.at = at;
	}
	pad(to) {
		this.at = align(this.at, to);
	}
	byte() {
		return this.buffer[this.at++];
	}
	u32() {
		this.pad(4);
		const v = this.buffer.readUInt32LE(this.at);
		this.at += 4;
		return v;
	}
	string() {
		const n = this.u32();
		const v = this.buffer.toString('utf8', this.at, this.at + n);
		this.at += n + 1;
		return v;
	}
	signature() {
		const n = this.byte();
		const v = this.buffer.toString('ascii', this.at, this.at + n);
		this.at += n + 1;
		return v;
	}
}

/** One whole message at the start of `buffer`, or null when more bytes are needed. */
function parse(buffer) {
	if (buffer.length < 16) return null;
	if (buffer[0] !== 0x6c) throw new Error('the bus sent a big-endian message');
	const bodyLength = buffer.readUInt32LE(4);
	const fieldsLength = buffer.readUInt32LE(12);
	const bodyStart = align(16 + fieldsLength, 8);
	const total = bodyStart + bodyLength;
	if (buffer.length < total) return null;
	const fields = {};
	const r = new Reader(buffer, 16);
	while (r.at < 16 + fieldsLength) {
		r.pad(8);
		const code = r.byte();
		const sig = r.signature();
		fields[code] = sig === 'u' ? r.u32() : sig === 'g' ? r.signature() : r.string();
	}
	return {
		type: buffer[1],
		serial: buffer.readUInt32LE(8),
		fields,
		body: buffer.subarray(bodyStart, total),
		total
	};
}

function busSocketPath() {
	const address = process.env.DBUS_SESSION_BUS_ADDRESS ?? '';
	for (const entry of address.split(';')) {
		const [transport, rest = ''] = entry.split(':');
		if (transport !== 'unix') continue;
		const keys = Object.fromEntries(rest.split(',').map((kv) => kv.split('=')));
		if (keys.path) return decodeURIComponent(keys.path);
		if (keys.abstract) return `\0${decodeURIComponent(keys.abstract)}`;
	}
	throw new Error(`no unix session bus in DBUS_SESSION_BUS_ADDRESS (${address})`);
}

/**
 * Connects to the session bus and owns the notification service name.
 * Answers { notifications: [{ app, title, body }], close() }.
 */
export async function startNotificationService() {
	const socket = connect(busSocketPath());
	await new Promise((ok, fail) => socket.once('connect', ok).once('error', fail));
	let pending = Buffer.alloc(0);
	let authenticated = false;
	let serial = 0;
	const waiting = new Map(); // serial -> resolve
	const notifications = [];

	const send = (type, fields, body) => {
		const id = ++serial;
		socket.write(message(type, id, fields, body));
		return id;
	};
	const call = (member, body) =>
		new Promise((resolve, reject) => {
			const id = send(
				METHOD_CALL,
				[
					[1, 'o', '/org/freedesktop/DBus'],
					[2, 's', 'org.freedesktop.DBus'],
					[3, 's', member],
					[6, 's', 'org.freedesktop.DBus']
				],
				body
			);
			waiting.set(id, { resolve, reject });
		});

	const onMessage = (m) => {
		if (m.type === METHOD_RETURN || m.type === ERROR) {
			const waiter = waiting.get(m.fields[5]);
			waiting.delete(m.fields[5]);
			if (m.type === ERROR) waiter?.reject(new Error(`D-Bus error ${m.fields[4]}`));
			else waiter?.resolve(m);
			return;
		}
		if (m.type !== METHOD_CALL) return;
		const reply = [
			[5, 'u', m.serial],
			[6, 's', m.fields[7]]
		];
		if (m.fields[2] === NAME && m.fields[3] === 'Notify') {
			const r = new Reader(m.body, 0);
			const app = r.string();
			r.u32(); // replaces id
			r.string(); // icon
			const title = r.string();
			const body = r.string();
			notifications.push({ app, title, body });
			send(METHOD_RETURN, reply, { signature: 'u', write: (w) => w.u32(notifications.length) });
			return;
		}
		send(ERROR, [...reply, [4, 's', 'org.freedesktop.DBus.Error.UnknownMethod']], {
			signature: 's',
			write: (w) => w.string(`no method ${m.fields[3]} here`)
		});
	};

	const authenticatedOnce = new Promise((resolve, reject) => {
		socket.on('error', reject);
		socket.on('data', (chunk) => {
			pending = Buffer.concat([pending, chunk]);
			if (!authenticated) {
				const end = pending.indexOf('\r\n');
				if (end < 0) return;
				const line = pending.subarray(0, end).toString('ascii');
				pending = pending.subarray(end + 2);
				if (!line.startsWith('OK ')) return reject(new Error(`bus refused us: ${line}`));
				authenticated = true;
				socket.write('BEGIN\r\n');
				resolve();
			}
			for (let m = parse(pending); m; m = parse(pending)) {
				pending = pending.subarray(m.total);
				onMessage(m);
			}
		});
	});
	const uid = Buffer.from(String(process.getuid())).toString('hex');
	socket.write(`\0AUTH EXTERNAL ${uid}\r\n`);
	await authenticatedOnce;
	await call('Hello');
	// Flags 4: do not queue; answer 1 means we are the primary owner.
	const owned = await call('RequestName', {
		signature: 'su',
		write: (w) => {
			w.string(NAME);
			w.u32(4);
		}
	});
	const answer = new Reader(owned.body, 0).u32();
	if (answer !== 1) throw new Error(`could not own ${NAME} (answer ${answer})`);
	return {
		notifications,
		close: () => new Promise((ok) => socket.end(ok))
	};
}

// The calls WebSockets on "/app/calls/ws?t=<ticket>": a phone ticket opens
// the ring socket (the text "ping" is answered "pong"; tests push "ring",
// "ring-stop" and "calls-changed" through "/__calls/push"), a join ticket the
// call socket ("hello", answers to `rid` requests, "state" to everyone in the
// call, "ended"; a second socket of the same person closes the first with
// 4001). Media goes through the relay of calls-relay.mjs: "session" opens the
// person's media session there, "push", "close", "pull" and "renegotiate"
// negotiate with it, and "state" lists each person's session and pushed
// tracks. A person whose socket drops stays in the call as away until they
// come back or leave. Each ticket opens one socket. "/__calls/close" closes
// ring sockets, or with `callId` that person's call socket, with any code;
// "/__calls/no-pong" stops answering pings.
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { createRelay } from '../calls-relay.mjs';

const { WebSocketServer } = createRequire(
	fileURLToPath(new URL('../../package.json', import.meta.url))
)('ws');

export function callSockets(state) {
	const wss = new WebSocketServer({ noServer: true });
	// email -> Set(ws); callId -> Map(email -> ws, or an away mark after a lost socket)
	const sockets = { ring: new Map(), call: new Map() };
	const relay = createRelay();
	const switches = { noPong: false };
	const received = []; // { email, callId, message } of every call-socket message

	state.onReset(() => {
		for (const set of sockets.ring.values()) for (const ws of set) ws.close(1001, 'reset');
		for (const map of sockets.call.values())
			for (const ws of map.values()) ws.close?.(1001, 'reset');
		sockets.ring.clear();
		sockets.call.clear();
		relay.dropAll();
		switches.noPong = false;
		received.length = 0;
	});

	const calls = () => state.app.calls;
	const personOf = (email) => state.seed.people.find((p) => p.email === email);

	function callState(callId) {
		const call = calls().list.find((c) => c.id === callId);
		const people = [...(sockets.call.get(callId) ?? [])].map(([email, ws]) => {
			const p = personOf(email);
			const away = ws.away === true || !ws.sessionId;
			return {
				id: p?.isAdmin ? 'staff-1' : (p?.customerId ?? email),
				name: p?.name ?? email,
				team: !!p?.isAdmin,
				away: ws.away === true,
				...ws.media,
				...(away ? {} : { sessionId: ws.sessionId }),
				tracks: away ? [] : relay.tracksOf(ws.sessionId)
			};
		});
		const recording = calls().recording?.[callId];
		return {
			t: 'state',
			call,
			people,
			ringing: [],
			...(recording ? { recording: { name: recording } } : {})
		};
	}

	const broadcast = (callId, message) => {
		for (const ws of sockets.call.get(callId)?.values() ?? [])
			if (!ws.away) ws.send(JSON.stringify(message));
	};

	function ringSocket(ws, email) {
		if (!sockets.ring.has(email)) sockets.ring.set(email, new Set());
		sockets.ring.get(email).add(ws);
		ws.on('message', (data) => {
			if (String(data) === 'ping' && !switches.noPong) ws.send('pong');
		});
		ws.on('close', () => sockets.ring.get(email)?.delete(ws));
	}

	function callSocket(ws, email, callId) {
		if (!sockets.call.has(callId)) sockets.call.set(callId, new Map());
		const room = sockets.call.get(callId);
		room.get(email)?.close?.(4001, 'replaced');
		ws.media = { mic: true, cam: false, screen: false };
		room.set(email, ws);
		ws.send(JSON.stringify({ t: 'hello' }));
		ws.on('message', async (data) => {
			const text = String(data);
			if (text === 'ping') return void (switches.noPong || ws.send('pong'));
			let m;
			try {
				m = JSON.parse(text);
			} catch {
				return;
			}
			received.push({ email, callId, message: m });
			const reply = (fields = {}) => ws.send(JSON.stringify({ rid: m.rid, ok: true, ...fields }));
			const fail = (error) =>
				ws.send(JSON.stringify({ rid: m.rid, ok: false, error: String(error?.message ?? error) }));
			if (['push', 'close', 'pull', 'renegotiate'].includes(m.t)) {
				try {
					if (!ws.sessionId) throw new Error('no media session');
					if (m.t === 'push') reply({ answer: await relay.push(ws.sessionId, m.offer, m.tracks) });
					else if (m.t === 'close')
						reply({ answer: await relay.close(ws.sessionId, m.mids, m.offer) });
					else if (m.t === 'pull') reply(await relay.pull(ws.sessionId, m.tracks));
					else reply(void (await relay.renegotiate(ws.sessionId, m.answer)));
				} catch (error) {
					return fail(error);
				}
				if (m.t === 'push' || m.t === 'close') broadcast(callId, callState(callId));
				return;
			}
			if (m.t === 'media') {
				Object.assign(ws.media, m);
				delete ws.media.t;
				broadcast(callId, callState(callId));
			} else if (m.t === 'session') {
				if (ws.sessionId) relay.drop(ws.sessionId);
				try {
					ws.sessionId = relay.open();
				} catch (error) {
					return fail(error);
				}
				reply({ sessionId: ws.sessionId });
				broadcast(callId, callState(callId));
			} else if (m.t === 'recording') {
				calls().recording = {
					...(calls().recording ?? {}),
					[callId]: m.on ? personOf(email)?.name : null
				};
				reply();
				broadcast(callId, callState(callId));
			} else if (m.t === 'leave') {
				reply();
				relay.drop(ws.sessionId);
				room.delete(email);
				broadcast(callId, callState(callId));
			} else if (m.t === 'end') {
				reply();
				const call = calls().list.find((c) => c.id === callId);
				if (call) call.status = 'ended';
				broadcast(callId, { t: 'ended', status: 'ended' });
			} else if (typeof m.rid === 'number') {
				ws.send(JSON.stringify({ rid: m.rid, ok: false, error: `not here: ${m.t}` }));
			}
		});
		ws.on('close', () => {
			relay.drop(ws.sessionId);
			if (room.get(email) === ws) {
				room.set(email, { away: true, media: ws.media });
				broadcast(callId, callState(callId));
			}
		});
	}

	// The socket's Origin is not checked: the app's own pages
	// (quilo://localhost) and the call window hosted in a browser
	// (https://call.quilo.invalid) both connect here.
	state.upgrade = (req, socket, head) => {
		const url = new URL(req.url, 'http://x');
		const ticket = calls().tickets?.get(url.searchParams.get('t') ?? '');
		if (url.pathname !== '/app/calls/ws' || !ticket) {
			socket.write('HTTP/1.1 401 Unauthorized\r\nConnection: close\r\n\r\n');
			return socket.destroy();
		}
		calls().tickets.delete(url.searchParams.get('t'));
		wss.handleUpgrade(req, socket, head, (ws) =>
			ticket.callId ? callSocket(ws, ticket.email, ticket.callId) : ringSocket(ws, ticket.email)
		);
	};

	/** Test controls under "/__calls/". */
	return function control(name, input) {
		if (name === 'push') {
			const targets = input.email ? [input.email] : [...sockets.ring.keys()];
			let sent = 0;
			for (const email of targets)
				for (const ws of sockets.ring.get(email) ?? []) {
					ws.send(
						typeof input.message === 'string' ? input.message : JSON.stringify(input.message)
					);
					sent += 1;
				}
			return { sent };
		}
		if (name === 'close') {
			const call = input.callId ? sockets.call.get(input.callId)?.get(input.email) : null;
			if (call) call.close?.(input.code ?? 1000);
			else for (const ws of sockets.ring.get(input.email) ?? []) ws.close(input.code ?? 1000);
			return {};
		}
		if (name === 'no-pong') {
			switches.noPong = input.on !== false;
			return {};
		}
		if (name === 'call-push') {
			broadcast(input.callId, input.message);
			return {};
		}
		if (name === 'received') return { received };
		if (name === 'open') {
			return {
				ring: Object.fromEntries([...sockets.ring].map(([e, set]) => [e, set.size])),
				call: Object.fromEntries(
					[...sockets.call].map(([id, room]) => [
						id,
						[...room].filter(([, ws]) => !ws.away).map(([email]) => email)
					])
				)
			};
		}
		return null;
	};
}

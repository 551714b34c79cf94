// The product API's calls routes beside the list and configuration that the
// customer app's routes answer (routes/app.mjs, over `state.app.calls`):
// starting, reading, moving, joining, declining and cancelling calls, and the
// ring-socket ticket. Calls are seeded through `state.app.calls.list`; a
// decline is recorded in `state.app.calls.declined`, and each issued ticket in
// `state.app.calls.tickets` (ticket -> { email, callId }). Failures (503 on
// create, 404/409 on join) go through the shared "/__test/fail" switch.
//
// Also the multipart uploads into a files block ("/app/uploads/{c}/{i}/{k}"),
// which saving a call recording uses: open, parts, complete, drop. A completed
// upload becomes a file item of the block and is recorded in
// `state.blocks.uploads` with its name, type, folder, team-only flag and parts.
import { randomUUID } from 'node:crypto';
import { apiError, bearerPerson, parseJson, send, token } from '../util.mjs';
import { addItem, putFile } from './blocks.mjs';
import { callSockets } from './calls-sockets.mjs';

const now = () => Math.floor(Date.now() / 1000);
const numeric = (id) => String(id).slice(String(id).lastIndexOf('/') + 1);

export function callsRoutes(state) {
	state.onReset(() => {
		// The staff member's own contact, as "/me" reports it.
		const team = state.seed.people.find((p) => p.email === 'team@quilo.test');
		if (team) team.customerId = 'gid://shopify/Customer/staff-1';
		state.app.calls.declined = [];
		state.app.calls.tickets = new Map();
	});

	const socketControl = callSockets(state);
	const multipart = new Map(); // upload id -> { path, name, folder, type, uploadId, parts: Map }
	const peopleOf = (company) => state.app.people[company] ?? [];
	const nameOf = (company, id) => peopleOf(company).find((p) => p.id === id)?.name ?? '';

	return async function handle(req, res, url, body) {
		if (url.pathname.startsWith('/__calls/') && req.method === 'POST') {
			const answer = socketControl(url.pathname.slice('/__calls/'.length), parseJson(body) ?? {});
			return (answer ? send(res, 200, answer) : send(res, 404, 'no such control'), true);
		}
		if (url.pathname.startsWith('/app/uploads/')) return uploads(req, res, url, body);
		if (!url.pathname.startsWith('/app/calls')) return false;
		const path = url.pathname.slice('/app'.length);
		const calls = state.app.calls;
		const person = bearerPerson(state, req);
		if (!person) return (apiError(res, 401, 'sessione non valida'), true);
		const mine = (call) =>
			person.isAdmin || person.companies.map(numeric).includes(String(call.company));
		const input = () => parseJson(body) ?? {};
		const find = (id) => calls.list.find((c) => c.id === id) ?? null;

		if (path === '/calls' && req.method === 'POST') {
			if (!calls.config) return (apiError(res, 404, 'calls not configured'), true);
			if (!person.isAdmin) return (apiError(res, 403, 'non autorizzato'), true);
			const b = input();
			const invitees = Array.isArray(b.invitees) ? b.invitees.map(String) : [];
			if (!b.company || !['ring', 'scheduled'].includes(b.kind) || invitees.length === 0)
				return (apiError(res, 400, 'richiesta non valida'), true);
			if (b.kind === 'scheduled' && typeof b.scheduledAt !== 'number')
				return (apiError(res, 400, 'serve scheduledAt'), true);
			const call = {
				id: randomUUID(),
				company: String(b.company),
				kind: b.kind,
				mode: b.mode === 'video' ? 'video' : 'audio',
				status: b.kind === 'ring' ? 'live' : 'scheduled',
				createdBy: { id: 'staff-1', name: person.name },
				invitees: invitees.map((id) => ({ id, name: nameOf(String(b.company), id) })),
				createdAt: now(),
				...(b.kind === 'ring' ? { startedAt: now() } : { scheduledAt: b.scheduledAt }),
				...(typeof b.title === 'string' && b.title ? { title: b.title } : {})
			};
			calls.list.push(call);
			return (send(res, 200, { call }), true);
		}

		if (path === '/calls/phone' && req.method === 'POST') {
			const ticket = token('tk');
			calls.tickets.set(ticket, { email: person.email, callId: null });
			return (send(res, 200, { ticket }), true);
		}

		const m = /^\/calls\/([^/]+)(\/join|\/decline)?$/.exec(path);
		if (!m || path === '/calls/config') return false;
		const call = find(decodeURIComponent(m[1]));
		if (!call || !mine(call)) return (apiError(res, 404, 'chiamata non trovata'), true);
		const action = m[2] ?? '';

		if (action === '' && req.method === 'GET') return (send(res, 200, { call }), true);
		if (action === '' && req.method === 'PATCH') {
			const at = input().scheduledAt;
			if (!person.isAdmin) return (apiError(res, 403, 'non autorizzato'), true);
			if (typeof at !== 'number') return (apiError(res, 400, 'serve scheduledAt'), true);
			call.scheduledAt = at;
			return (send(res, 200, { call }), true);
		}
		if (action === '' && req.method === 'DELETE') {
			if (!person.isAdmin) return (apiError(res, 403, 'non autorizzato'), true);
			call.status = 'cancelled';
			return (send(res, 204), true);
		}
		if (action === '/decline' && req.method === 'POST') {
			calls.declined.push({ callId: call.id, email: person.email });
			return (send(res, 204), true);
		}
		if (action === '/join' && req.method === 'POST') {
			if (!['live', 'scheduled'].includes(call.status))
				return (apiError(res, 409, 'chiamata finita'), true);
			const ticket = token('tk');
			calls.tickets.set(ticket, { email: person.email, callId: call.id });
			const id = person.isAdmin ? 'staff-1' : (person.customerId ?? person.email);
			return (
				send(res, 200, {
					call,
					me: { id, team: person.isAdmin },
					iceServers: [],
					ticket
				}),
				true
			);
		}
		return false;
	};

	function uploads(req, res, url, body) {
		const person = bearerPerson(state, req);
		if (!person) return (apiError(res, 401, 'sessione non valida'), true);
		if (!person.isAdmin) return (apiError(res, 403, 'non autorizzato'), true);
		const parts = url.pathname.slice('/app/uploads/'.length).split('/').map(decodeURIComponent);
		if (parts.length < 3 || parts.slice(0, 3).some((p) => !p))
			return (apiError(res, 404, 'percorso sconosciuto'), true);
		const path = parts.slice(0, 3).join('/');
		const [, , , id, part] = parts;
		if (parts.length === 3 && req.method === 'POST') {
			const name = url.searchParams.get('name');
			if (!name) return (apiError(res, 400, 'nome del file mancante'), true);
			const opened = { id: token('up'), uploadId: token('mp') };
			multipart.set(opened.id, {
				path,
				name,
				folder: url.searchParams.get('folder') || null,
				type: req.headers['x-file-type'] || 'application/octet-stream',
				uploadId: opened.uploadId,
				parts: new Map()
			});
			return (send(res, 200, opened), true);
		}
		const open = multipart.get(id);
		if (!open || open.path !== path) return (apiError(res, 404, 'caricamento sconosciuto'), true);
		if (parts.length === 5 && req.method === 'PUT') {
			if (url.searchParams.get('upload') !== open.uploadId)
				return (apiError(res, 400, 'caricamento sbagliato'), true);
			const number = Number(part);
			if (!Number.isInteger(number) || number < 1)
				return (apiError(res, 400, 'parte sbagliata'), true);
			open.parts.set(number, body);
			return (send(res, 200, { number, etag: `e${number}` }), true);
		}
		if (parts.length === 5 && part === 'complete' && req.method === 'POST') {
			const input = parseJson(body) ?? {};
			const numbers = [...open.parts.keys()].sort((a, b) => a - b);
			const bytes = Buffer.concat(numbers.map((n) => open.parts.get(n)));
			const type = typeof input.type === 'string' ? input.type : open.type;
			const data = { name: open.name, size: bytes.length, type, folder: open.folder, version: 1 };
			if (input.teamOnly === true) data.teamOnly = true;
			const item = addItem(state, path, { data });
			putFile(state, path, item.id, { bytes, type, name: open.name });
			state.blocks.uploads.push({
				path,
				name: open.name,
				type,
				size: bytes.length,
				folder: open.folder,
				teamOnly: input.teamOnly === true,
				parts: numbers.length
			});
			multipart.delete(id);
			return (send(res, 200, { item }), true);
		}
		if (parts.length === 4 && req.method === 'DELETE') {
			multipart.delete(id);
			return (send(res, 204), true);
		}
		return (apiError(res, 404, 'percorso sconosciuto'), true);
	}
}

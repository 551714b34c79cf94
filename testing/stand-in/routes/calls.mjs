// The product API's calls routes beside the list and configuration that the
// customer app's routes answer (routes/app.mjs, over `state.app.calls`):
// starting, reading, moving, joining, declining and cancelling calls, and the
// ring-socket ticket. Calls are seeded through `state.app.calls.list`; a
// decline is recorded in `state.app.calls.declined`, and each issued ticket in
// `state.app.calls.tickets` (ticket -> { email, callId }). Failures (503 on
// create, 404/409 on join) go through the shared "/__test/fail" switch.
import { randomUUID } from 'node:crypto';
import { apiError, bearerPerson, parseJson, send, token } from '../util.mjs';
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
	const peopleOf = (company) => state.app.people[company] ?? [];
	const nameOf = (company, id) => peopleOf(company).find((p) => p.id === id)?.name ?? '';

	return async function handle(req, res, url, body) {
		if (url.pathname.startsWith('/__calls/') && req.method === 'POST') {
			const answer = socketControl(url.pathname.slice('/__calls/'.length), parseJson(body) ?? {});
			return (answer ? send(res, 200, answer) : send(res, 404, 'no such control'), true);
		}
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
}

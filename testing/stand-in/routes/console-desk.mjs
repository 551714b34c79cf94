// The team console's own desk on the product API (staff only, under
// "/app/admin/"): the waiting list and parking, the Today recap, the shared
// calendar, the team key and the per-Mac live keys. Seeds are relative to the
// moment of the reset. Test controls under "/__console/" (see `deskControl`).
import { randomBytes } from 'node:crypto';
import { apiError, send } from '../util.mjs';

const nowS = () => Math.floor(Date.now() / 1000);
const DAY = 86_400;
const B64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/** Midnight (server's local time) of the day `days` from today, in seconds. */
function localDay(days, hours = 0, minutes = 0) {
	const d = new Date();
	d.setHours(hours, minutes, 0, 0);
	d.setDate(d.getDate() + days);
	return Math.floor(d.getTime() / 1000);
}

/** The last day of the current month at the given hour, and the next month's first day. */
function monthEdge() {
	const d = new Date();
	const last = new Date(d.getFullYear(), d.getMonth() + 1, 0, 17, 0, 0);
	const first = new Date(d.getFullYear(), d.getMonth() + 1, 1, 0, 0, 0);
	return { lastDay: last.getTime() / 1000, nextFirst: first.getTime() / 1000 };
}

// The waiting list's first thread as the requests routes hold it, so opening it
// from the list shows it (a control adds it: the customer app's own tests count
// on an empty list). Its id is the same number as an item's.
function seedThread(state, at) {
	const client = { id: 'person-anna@rossi.test', name: 'Anna Rossi', email: 'anna@rossi.test' };
	const list = (state.app.threads['42'] ??= []);
	list.push({
		id: '7',
		subject: 'Il modulo contatti non invia',
		status: 'open',
		createdAt: at - 3 * DAY,
		waitingSince: at - 3 * DAY,
		messages: [
			{
				id: 'm-seed-7',
				createdAt: at - 3 * DAY,
				body: 'Dal sito non arrivano più le richieste del modulo contatti.',
				attachments: [],
				author: client,
				role: 'client'
			}
		]
	});
}

function seedWaiting(at) {
	return {
		threads: [
			{
				thread: '7',
				company: '42',
				companyName: 'Rossi Arredamenti',
				subject: 'Il modulo contatti non invia',
				waitingSince: at - 3 * DAY
			},
			{
				thread: 't-bianchi',
				company: '310',
				companyName: 'Bianchi Studio',
				subject: 'Preventivo per l’hosting',
				waitingSince: at - DAY + 3600
			}
		],
		items: [
			{
				item: '7',
				company: '42',
				companyName: 'Rossi Arredamenti',
				instance: 'sf-1',
				kind: 'feedback',
				where: 'Home · <b>Header</b>',
				title: 'Il logo è sgranato',
				waitingSince: at - 2 * 3600
			},
			{
				item: 'q-3',
				company: '320',
				companyName: 'Verdi & Figli',
				instance: 'an-1',
				kind: 'question',
				where: 'Questionario',
				title: 'Serve anche il dominio .eu?',
				waitingSince: at - 5 * DAY
			},
			{
				item: 'a-9',
				company: '42',
				companyName: 'Rossi Arredamenti',
				instance: 'sf-1',
				kind: 'answer',
				where: 'Domande',
				title: '',
				waitingSince: at - 30 * 60
			},
			{
				item: 'p-1',
				company: '42',
				companyName: 'Rossi Arredamenti',
				instance: 'sf-1',
				kind: 'question',
				where: 'Domande',
				title: 'Parcheggiata dal team',
				waitingSince: at - 7 * DAY
			}
		],
		// company + "|" + ref
		parked: new Set(['42|item:p-1'])
	};
}

function seedToday() {
	return {
		label: 'Riepilogo del mattino',
		items: [
			{
				key: 'k1',
				client: 'Rossi Arredamenti',
				action: 'Mandare la bozza della home',
				detail: 'Entro le 12',
				done: false,
				behind: false,
				company: { id: '42', name: 'Rossi Arredamenti' }
			},
			{ key: 'k2', action: 'Rinnovare il dominio dello studio', done: false, behind: false },
			{
				key: 'k3',
				client: 'Verdi & Figli',
				action: 'Chiamare per il questionario',
				done: true,
				behind: false,
				company: { id: '320', name: 'Verdi & Figli' }
			},
			{
				key: 'k4',
				client: 'Bianchi Studio',
				action: 'Fattura di novembre',
				done: false,
				behind: true,
				company: { id: '999', name: 'Company sparita' }
			}
		],
		agenda: [
			{ client: 'Rossi Arredamenti', title: 'Call di revisione', when: 'gio 10:00' },
			{ title: 'Audit SEO interno', when: 'ven' }
		],
		pushed: { mattina: null, sera: null }
	};
}

function seedCalendar() {
	const { lastDay, nextFirst } = monthEdge();
	return [
		{
			id: 'ev-1',
			at: localDay(0, 15),
			allDay: false,
			title: 'Consegna bozza home',
			source: 'event',
			company: 'Rossi Arredamenti',
			editable: true
		},
		{
			id: 'ev-2',
			at: localDay(1, 10),
			allDay: false,
			title: 'Call con Verdi',
			source: 'meeting',
			company: 'Verdi & Figli',
			editable: false
		},
		{
			id: 'ev-3',
			at: lastDay,
			allDay: false,
			title: 'Revisione contenuti',
			source: 'activity',
			editable: false
		},
		{
			id: 'ev-4',
			at: nextFirst,
			allDay: true,
			title: 'Go-live Bianchi',
			source: 'date',
			company: 'Bianchi Studio',
			editable: false
		},
		{ id: 'ev-5', at: localDay(2, 9, 30), allDay: false, title: 'Chiamata in app', source: 'call' },
		{ id: 'ev-6', at: localDay(3, 11), allDay: false, title: 'Qualcosa di nuovo', source: 'misc' }
	];
}

function seedLiveKeys(at) {
	const iso = (s) => new Date(s * 1000).toISOString();
	return [
		{
			id: 'lk-1',
			label: 'MacBook di Marta',
			createdAt: iso(at - 40 * DAY),
			lastUsedAt: iso(at - DAY)
		},
		{ id: 'lk-2', label: 'iMac dello studio', createdAt: iso(at - 3 * DAY), lastUsedAt: null },
		{ id: 'lk-3', label: 'Mac vecchio', createdAt: 'not a date', lastUsedAt: 'never' }
	];
}

export function consoleDesk(state) {
	let desk;
	state.onReset(() => {
		const at = nowS();
		desk = {
			seededAt: at,
			waiting: seedWaiting(at),
			today: seedToday(),
			calendar: seedCalendar(),
			calendarRanges: [],
			liveKeys: seedLiveKeys(at),
			nextId: 1
		};
		// Shared with the customer side, which answers the current public key.
		state.teamKeys = [];
	});

	const refOf = (entry) =>
		entry.thread !== undefined ? `thread:${entry.thread}` : `item:${entry.item}`;
	const isParked = (entry) => desk.waiting.parked.has(`${entry.company}|${refOf(entry)}`);

	function waiting(req, res, rest, input) {
		if (rest.length === 0 && req.method === 'GET') {
			const w = desk.waiting;
			return (
				send(res, 200, {
					threads: w.threads.filter((e) => !isParked(e)),
					items: w.items.filter((e) => !isParked(e)),
					parked: [...w.parked].map((k) => k.slice(k.indexOf('|') + 1))
				}),
				true
			);
		}
		if (rest[0] === 'park' && rest.length === 1 && req.method === 'PUT') {
			const { company, ref } = input;
			if (typeof company !== 'string' || !company || typeof ref !== 'string')
				return (apiError(res, 400, 'company o riferimento mancante'), true);
			if (!/^(thread|item):.+$/.test(ref))
				return (apiError(res, 400, 'riferimento non valido'), true);
			const key = `${company}|${ref}`;
			if (input.parked === false) desk.waiting.parked.delete(key);
			else desk.waiting.parked.add(key);
			return (send(res, 204), true);
		}
		return false;
	}

	function today(req, res, rest, input) {
		if (rest.length === 0 && req.method === 'GET') return (send(res, 200, desk.today), true);
		if (rest[0] === 'done' && rest.length === 1 && req.method === 'POST') {
			const entry = (desk.today.items ?? []).find((i) => i.key === input.key);
			if (!entry) return (apiError(res, 404, 'voce non trovata'), true);
			entry.done = true;
			return (send(res, 204), true);
		}
		return false;
	}

	function calendar(req, res, rest, input, url) {
		if (rest.length === 0 && req.method === 'GET') {
			const from = Number(url.searchParams.get('from'));
			const to = Number(url.searchParams.get('to'));
			if (!Number.isInteger(from) || !Number.isInteger(to) || to <= from)
				return (apiError(res, 400, 'intervallo non valido'), true);
			desk.calendarRanges.push({ from, to });
			const items = desk.calendar.filter((e) => !(e.at >= 0) || (e.at >= from && e.at < to));
			return (send(res, 200, { items }), true);
		}
		if (rest.length === 0 && req.method === 'POST') {
			const { title, startsAt, endsAt, kind } = input;
			if (typeof title !== 'string' || !title.trim() || title.length > 200)
				return (apiError(res, 400, 'titolo non valido'), true);
			if (!Number.isInteger(startsAt) || !Number.isInteger(endsAt) || endsAt <= startsAt)
				return (apiError(res, 400, 'orario non valido'), true);
			if (!['appuntamento', 'call', 'audit', 'scadenza'].includes(kind))
				return (apiError(res, 400, 'tipo non valido'), true);
			const event = {
				id: `ev-new-${desk.nextId++}`,
				at: startsAt,
				allDay: false,
				title: title.trim(),
				source: 'event',
				editable: true
			};
			desk.calendar.push(event);
			return (send(res, 201, event), true);
		}
		if (rest.length === 1 && req.method === 'DELETE') {
			const event = desk.calendar.find((e) => e.id === rest[0]);
			if (!event) return (apiError(res, 404, 'evento non trovato'), true);
			if (!event.editable) return (apiError(res, 403, 'evento non modificabile da qui'), true);
			desk.calendar = desk.calendar.filter((e) => e !== event);
			return (send(res, 204), true);
		}
		return false;
	}

	function teamKey(req, res, rest, input) {
		if (rest.length !== 0) return false;
		if (req.method === 'GET') {
			if (state.teamKeys.length === 0) return (apiError(res, 404, 'nessuna chiave del team'), true);
			return (
				send(res, 200, { keys: state.teamKeys.map(({ id, wrapped }) => ({ id, wrapped })) }),
				true
			);
		}
		if (req.method === 'POST') {
			const { publicKey: pk, wrapped: w } = input;
			const publicOk =
				pk &&
				pk.kty === 'EC' &&
				pk.crv === 'P-256' &&
				typeof pk.x === 'string' &&
				typeof pk.y === 'string';
			const wrappedOk =
				w &&
				[w.salt, w.iv, w.ct].every((v) => typeof v === 'string' && B64.test(v)) &&
				Number.isInteger(w.iterations);
			if (!publicOk || !wrappedOk) return (apiError(res, 400, 'chiave non valida'), true);
			const id = `tk-${desk.nextId++}`;
			state.teamKeys.push({
				id,
				publicKey: { kty: pk.kty, crv: pk.crv, x: pk.x, y: pk.y },
				wrapped: { salt: w.salt, iv: w.iv, ct: w.ct, iterations: w.iterations }
			});
			return (send(res, 201, { id }), true);
		}
		return false;
	}

	function liveKeys(req, res, rest, input) {
		if (rest.length === 0 && req.method === 'GET')
			return (send(res, 200, { keys: desk.liveKeys }), true);
		if (rest.length === 0 && req.method === 'POST') {
			if (typeof input.label !== 'string' || input.label.length > 60)
				return (apiError(res, 400, 'nome del Mac non valido'), true);
			const record = {
				id: `lk-new-${desk.nextId++}`,
				label: input.label.trim(),
				createdAt: new Date().toISOString(),
				lastUsedAt: null
			};
			desk.liveKeys.unshift(record);
			// The key text is given only here, never listed again.
			const key = `vh_live_${randomBytes(18).toString('base64url')}`;
			const { id, label, createdAt } = record;
			return (send(res, 201, { id, key, label, createdAt }), true);
		}
		if (rest.length === 1 && req.method === 'DELETE') {
			const before = desk.liveKeys.length;
			desk.liveKeys = desk.liveKeys.filter((k) => k.id !== rest[0]);
			if (desk.liveKeys.length === before) return (apiError(res, 404, 'chiave non trovata'), true);
			return (send(res, 204), true);
		}
		return false;
	}

	/** Staff paths after "/app/admin/", already split and decoded. */
	function staff(parts, req, res, input, url) {
		const [head, ...rest] = parts;
		switch (head) {
			case 'waiting':
				return waiting(req, res, rest, input);
			case 'today':
				return today(req, res, rest, input);
			case 'calendar':
				return calendar(req, res, rest, input, url);
			case 'team-key':
				return teamKey(req, res, rest, input);
			case 'live-keys':
				return liveKeys(req, res, rest, input);
			default:
				return false;
		}
	}

	/**
	 * Test controls (after "/__console/"):
	 *   PUT  today                 { recap }: the whole recap as GET answers it
	 *   POST today-pushed          { mattina?, sera? }: push times (seconds) or
	 *                              { mattinaAgo?, seraAgo? }: seconds before now
	 *   PUT  calendar              { items }: the events
	 *   GET  calendar-ranges       the from/to of every calendar request
	 *   PUT  waiting               { threads?, items?, parked? }: lists (parked as "company|ref")
	 *   POST client-answered       { company, ref }: the client moved, the entry waits again
	 *   POST seed-thread           the waiting thread "7" in the requests of company 42
	 *   GET  desk                  parked keys, team keys, live keys
	 */
	function deskControl(what, req, res, input) {
		switch (`${req.method} ${what}`) {
			case 'PUT today':
				desk.today = input.recap ?? {};
				return (send(res, 204), true);
			case 'POST today-pushed': {
				const at = nowS();
				const pushed = (desk.today.pushed ??= { mattina: null, sera: null });
				for (const kind of ['mattina', 'sera']) {
					if (kind in input) pushed[kind] = input[kind];
					if (`${kind}Ago` in input) pushed[kind] = at - Number(input[`${kind}Ago`]);
				}
				return (send(res, 204), true);
			}
			case 'PUT calendar':
				desk.calendar = Array.isArray(input.items) ? input.items : [];
				return (send(res, 204), true);
			case 'GET calendar-ranges':
				return (send(res, 200, desk.calendarRanges), true);
			case 'PUT waiting':
				if (input.threads) desk.waiting.threads = input.threads;
				if (input.items) desk.waiting.items = input.items;
				if (input.parked) desk.waiting.parked = new Set(input.parked);
				return (send(res, 204), true);
			case 'POST client-answered': {
				const key = `${input.company}|${input.ref}`;
				desk.waiting.parked.delete(key);
				const entry = [...desk.waiting.threads, ...desk.waiting.items].find(
					(e) => `${e.company}|${refOf(e)}` === key
				);
				if (entry) entry.waitingSince = nowS();
				return (send(res, entry ? 204 : 404), true);
			}
			case 'POST seed-thread':
				seedThread(state, desk.seededAt);
				return (send(res, 204), true);
			case 'GET desk':
				return (
					send(res, 200, {
						parked: [...desk.waiting.parked],
						teamKeys: state.teamKeys,
						liveKeys: desk.liveKeys
					}),
					true
				);
			default:
				return null;
		}
	}

	return { staff, deskControl };
}

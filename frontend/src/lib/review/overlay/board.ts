// The notes half of the overlay: what it shows of the notes that exist. Pins
// on the elements and areas that have notes, a card with a note's thread and
// its actions, the list of the page's notes, and the navigator that steps
// through the site's notes. Note text goes in through textContent only.
import { button, el, frames } from './dom';
import { findTarget, type Box } from './selectors';
import type { Words } from './texts';

/** An area note's place: one object per note and rectangle, kept across redraws. */
export interface AreaSpot {
	rect: Box;
}
export type Spot = Element | AreaSpot;
/** What the outline can show: a spot, or a rectangle in window pixels. */
export type Outlined = Spot | { window: Box };

export interface NoteView {
	id: string;
	note: string;
	type: string;
	severity: string;
	status: string;
	stage: 'open' | 'published';
	label: string;
	selector: string;
	tag: string;
	text: string;
	kind: 'element' | 'area' | 'page';
	rect: Box | null;
	answer: string;
	replies: { by: string; text: string }[];
	device: string;
	pending: boolean;
	team: boolean;
	claude: { working: boolean; answer: string | null } | null;
}

interface NavEntry {
	id: string;
	page: string;
	device: string;
}

/** What the board needs from the rest of the overlay. */
export interface Stage {
	t: Words;
	admin: boolean;
	bar: HTMLElement;
	pinsBox: HTMLElement;
	card: HTMLElement;
	list: HTMLElement;
	navBox: HTMLElement;
	navText: HTMLElement;
	counts: HTMLElement[];
	onClick(node: Element, handler: () => void): void;
	ask(kind: string, data: Record<string, unknown>): Promise<unknown>;
	show(text: string): void;
	outline(what: Outlined | null): void;
	hideTip(): void;
	/** Picking is on or something is picked. */
	busy(): boolean;
	aside(on: boolean): void;
	focused(): Element | null;
}

export interface Geometry {
	rect: Box | null;
	viewport: { width: number; height: number };
	scroll: { x: number; y: number };
}

const isRecord = (v: unknown): v is Record<string, unknown> =>
	typeof v === 'object' && v !== null && !Array.isArray(v);
const str = (v: unknown): string =>
	typeof v === 'string' ? v : typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
const num = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

export function readBox(v: unknown): Box | null {
	if (!isRecord(v) || !num(v.x) || !num(v.y) || !num(v.width) || !num(v.height)) return null;
	return { x: v.x, y: v.y, width: v.width, height: v.height };
}

export function readNote(v: unknown): NoteView | null {
	if (!isRecord(v)) return null;
	const id = str(v.id);
	if (!id) return null;
	const status = str(v.status) || 'open';
	const claude = isRecord(v.claude)
		? {
				working: v.claude.working === true,
				answer: typeof v.claude.answer === 'string' && v.claude.answer ? v.claude.answer : null
			}
		: null;
	return {
		id,
		note: str(v.note),
		type: str(v.type),
		severity: str(v.severity),
		status,
		stage:
			v.stage === 'open' || v.stage === 'published'
				? v.stage
				: status === 'open'
					? 'open'
					: 'published',
		label: str(v.label) || status,
		selector: str(v.selector),
		tag: str(v.tag),
		text: str(v.text),
		kind: v.kind === 'area' || v.kind === 'page' ? v.kind : 'element',
		rect: readBox(v.rect),
		answer: str(v.answer),
		replies: Array.isArray(v.replies)
			? v.replies.filter(isRecord).map((r) => ({ by: str(r.by), text: str(r.text) }))
			: [],
		device: str(v.device) || 'desktop',
		pending: v.pending === true,
		team: v.team === true,
		claude
	};
}

function readNav(v: unknown): NavEntry | null {
	if (!isRecord(v)) return null;
	const id = str(v.id);
	return id ? { id, page: str(v.page), device: str(v.device) } : null;
}

/** A spot's box in window pixels. */
export function boxOf(spot: Spot): DOMRect {
	if (spot instanceof Element) return spot.getBoundingClientRect();
	const r = spot.rect;
	return new DOMRect(r.x - scrollX, r.y - scrollY, r.width, r.height);
}

export function geometry(box: DOMRect | null): Geometry {
	const view = window.visualViewport;
	return {
		rect: box ? { x: box.left, y: box.top, width: box.width, height: box.height } : null,
		viewport: { width: innerWidth, height: innerHeight },
		scroll: view ? { x: view.pageLeft, y: view.pageTop } : { x: scrollX, y: scrollY }
	};
}

function bringIntoView(spot: Spot): void {
	if (spot instanceof Element) {
		spot.scrollIntoView({ block: 'center', behavior: 'instant' });
		return;
	}
	const r = spot.rect;
	scrollTo({
		left: 0,
		top: Math.max(0, r.y + r.height / 2 - innerHeight / 2),
		behavior: 'instant'
	});
}

const clamp = (v: number, low: number, high: number) => Math.max(low, Math.min(v, high));

interface Pin {
	spot: Spot;
	ids: string[];
	node: HTMLButtonElement;
}

export function createBoard(s: Stage) {
	const { t } = s;
	let notes: NoteView[] = [];
	let nav: NavEntry[] = [];
	let lastShown: string | null = null;
	let pins: Pin[] = [];
	let cardShown: { spot: Spot | null; ids: string[] } | null = null;
	let deferred: { next: unknown } | null = null;
	const areas = new Map<string, AreaSpot>();
	const spots = new Map<string, Spot | null>();
	const fields = new Set<HTMLTextAreaElement | HTMLInputElement>();

	const toasts: Record<string, string> = {
		reopen: t.reopened,
		verify: t.verified,
		close: t.closed,
		resolve: t.resolved,
		reject: t.rejected,
		reply: t.sent
	};

	function spotOf(n: NoteView): Spot | null {
		if (n.kind === 'page') return null;
		if (n.kind === 'area') {
			if (!n.rect) return null;
			const key = `${n.id}|${n.rect.x},${n.rect.y},${n.rect.width},${n.rect.height}`;
			let spot = areas.get(key);
			if (!spot) areas.set(key, (spot = { rect: n.rect }));
			return spot;
		}
		return findTarget(n);
	}

	/** An answer or an instruction is being typed or read. */
	function typing(): boolean {
		const focused = s.focused();
		let busy = false;
		for (const field of fields) {
			if (!field.isConnected) fields.delete(field);
			else if (field.value.trim() !== '' || field === focused) busy = true;
		}
		return busy;
	}

	function flush(): void {
		if (!deferred || typing()) return;
		const { next } = deferred;
		deferred = null;
		apply(next);
	}

	function receive(next: unknown): void {
		if (typing()) {
			deferred = { next };
			return;
		}
		deferred = null;
		apply(next);
	}

	function apply(next: unknown): void {
		const page = Array.isArray(next)
			? next
			: isRecord(next) && Array.isArray(next.page)
				? next.page
				: [];
		notes = page.map(readNote).filter((n): n is NoteView => n !== null);
		if (isRecord(next) && Array.isArray(next.nav))
			nav = next.nav.map(readNav).filter((e): e is NavEntry => e !== null);
		redraw();
		if (!cardShown) return;
		const ids = cardShown.ids;
		const kept = notes.filter((n) => ids.includes(n.id));
		if (kept.length === 0) {
			closeCard();
			return;
		}
		const spot = spots.get(kept[0]!.id) ?? null;
		const pin = pins.find((p) => p.ids.some((id) => ids.includes(id)));
		const anchor = pin?.node ?? (spot instanceof Element ? spot : s.bar);
		openCard(spot, kept, anchor);
	}

	function redraw(): void {
		for (const c of s.counts) c.textContent = String(notes.length);
		renderPins();
		if (s.list.classList.contains('open')) renderList();
		renderNav();
		place();
	}

	function renderPins(): void {
		spots.clear();
		const groups = new Map<Spot, NoteView[]>();
		for (const n of notes) {
			const spot = spotOf(n);
			spots.set(n.id, spot);
			if (!spot) continue;
			const group = groups.get(spot);
			if (group) group.push(n);
			else groups.set(spot, [n]);
		}
		pins = [];
		const nodes: HTMLButtonElement[] = [];
		for (const [spot, group] of groups) {
			const node = button(
				String(group.length),
				group.some((n) => n.status === 'open') ? 'pin' : 'pin review',
				group.map((n) => n.note).join('\n')
			);
			s.onClick(node, () => openCard(spot, group, node));
			pins.push({ spot, ids: group.map((n) => n.id), node });
			nodes.push(node);
		}
		s.pinsBox.replaceChildren(...nodes);
	}

	function place(): void {
		// Every box is read before any pin moves: a read after a write would
		// lay the whole page out again, once per pin.
		const boxes = pins.map(({ spot }) =>
			!(spot instanceof Element) || spot.isConnected ? boxOf(spot) : null
		);
		const width = innerWidth;
		const height = innerHeight;
		pins.forEach((pin, i) => {
			const box = boxes[i];
			const shown =
				!!box && (box.width > 0 || box.height > 0) && box.bottom > 0 && box.top < height;
			pin.node.style.display = shown ? '' : 'none';
			if (!shown) return;
			pin.node.style.left = `${clamp(box.right - 12, 4, width - 30)}px`;
			pin.node.style.top = `${Math.max(4, box.top - 11)}px`;
		});
	}

	function openCard(spot: Spot | null, group: NoteView[], anchor: Element, missing = false): void {
		cardShown = { spot, ids: group.map((n) => n.id) };
		if (group.length === 1) lastShown = group[0]!.id;
		renderNav();
		const close = button('×', 'close', t.closeCard);
		close.setAttribute('aria-label', t.closeCard);
		s.onClick(close, closeCard);
		const content: Node[] = [close];
		if (missing) content.push(el('div', 'missing', t.missing));
		group.forEach((n, i) => {
			if (i) content.push(el('hr'));
			content.push(noteNode(n));
		});
		s.card.replaceChildren(...content);
		s.card.classList.add('open');
		closeList();
		const width = s.card.offsetWidth || 340;
		const height = Math.min(s.card.scrollHeight || 220, innerHeight * 0.6);
		const a = anchor.getBoundingClientRect();
		const left = clamp(a.left - width / 2, 12, innerWidth - width - 12);
		let top = a.bottom + 6;
		if (top > innerHeight / 2) top = Math.max(16, a.top - 8 - height);
		s.card.style.left = `${left}px`;
		s.card.style.top = `${top}px`;
		s.outline(spot);
		s.hideTip();
	}

	function closeCard(): void {
		if (!cardShown) return;
		cardShown = null;
		s.card.classList.remove('open');
		s.card.replaceChildren();
		if (!s.busy()) s.outline(null);
		setTimeout(flush, 0);
	}

	function closeList(): void {
		s.list.classList.remove('open');
	}

	function toggleList(): void {
		closeCard();
		if (s.list.classList.contains('open')) {
			closeList();
			return;
		}
		s.list.classList.add('open');
		renderList();
	}

	function noteNode(n: NoteView): HTMLElement {
		const box = el('div', 'note');
		const tags = el('div', 'tags');
		tags.append(el('span', n.pending ? 'tag' : `tag ${n.stage}`, n.pending ? t.sending : n.label));
		if (s.admin && n.team) tags.append(el('span', 'tag', t.team));
		if (n.severity === 'high') tags.append(el('span', 'tag high', t.high_));
		if (n.device !== 'desktop') tags.append(el('span', 'tag', n.device));
		box.append(tags, el('div', 'words', n.note));
		if (n.answer && !n.replies.some((r) => r.by === 'quilo' && r.text === n.answer))
			box.append(el('div', 'head', 'Quilo'), el('div', 'reply team', n.answer));
		for (const r of n.replies) {
			const by = r.by === 'client' ? t.you : r.by === 'quilo' ? 'Quilo' : r.by;
			box.append(
				el('div', 'head', by),
				el('div', r.by === 'client' ? 'reply' : 'reply team', r.text)
			);
		}
		if (s.admin && !n.pending && n.claude) {
			if (n.claude.answer)
				box.append(el('div', 'head', t.claude), el('div', 'reply', n.claude.answer));
			if (n.status === 'open' && n.claude.working)
				box.append(el('div', 'working', `■ ${t.claudeWorking}`));
		}
		if (!n.pending) box.append(answerArea(n));
		return box;
	}

	function answerArea(n: NoteView): HTMLElement {
		const area = el('div', 'answer');
		s.onClick(area, () => {});
		const field = el('textarea');
		field.placeholder = t.answerPh;
		field.rows = 2;
		fields.add(field);
		const hint = el('div', 'note-hint');
		hint.hidden = true;
		const buttons: HTMLButtonElement[] = [];
		const steer = el('input');
		const parts = { field, hint, buttons, steer };
		const add = (parent: HTMLElement, action: string, text: string, cls = '', title = '') => {
			const b = button(text, cls, title);
			s.onClick(b, () => void act(n, action, parts));
			buttons.push(b);
			parent.append(b);
		};
		const open = n.status === 'open';
		const row = el('div', 'buttons');
		if (s.admin) {
			if (open && !n.claude?.working) {
				const steerRow = el('div', 'steer');
				steer.maxLength = 300;
				steer.placeholder = t.steerPh;
				fields.add(steer);
				steerRow.append(steer);
				add(steerRow, 'claude', t.toClaude, 'dark');
				area.append(steerRow);
			}
			if (open && n.claude?.answer) add(row, 'use', t.use);
			add(row, 'reply', t.reply, 'main');
			if (open) {
				add(row, 'reject', t.reject);
				add(row, 'resolve', t.resolve);
			}
		} else {
			add(row, 'reply', t.reply, 'main');
			if (open) add(row, 'close', t.closeNote, '', t.closeTitle);
			else {
				add(row, 'reopen', t.reopen, '', t.reopenTitle);
				if (n.status !== 'closed') add(row, 'verify', t.verify, '', t.verifyTitle);
			}
		}
		area.append(field, hint, row);
		replies.set(field, () => void act(n, 'reply', parts));
		return area;
	}

	// Command or Control with Enter in an answer field acts as its "reply".
	const replies = new WeakMap<Element, () => void>();

	async function act(
		n: NoteView,
		action: string,
		parts: {
			field: HTMLTextAreaElement;
			hint: HTMLElement;
			buttons: HTMLButtonElement[];
			steer: HTMLInputElement;
		}
	): Promise<void> {
		const { field, hint, buttons, steer } = parts;
		const hold = (on: boolean) => buttons.forEach((b) => (b.disabled = on));
		const fail = (text: string) => {
			hint.textContent = text;
			hint.hidden = false;
		};
		if (action === 'use') {
			field.value = n.claude?.answer ?? '';
			field.focus();
			return;
		}
		if (action === 'claude') {
			hold(true);
			try {
				await s.ask('claude', { note: n.id, steer: steer.value.trim() });
				steer.value = '';
				s.show(t.sentToClaude);
			} catch (error) {
				fail(messageOf(error));
			}
			hold(false);
			flush();
			return;
		}
		const words = field.value.trim();
		if ((action === 'reply' || action === 'reopen') && !words) {
			fail(action === 'reply' ? t.writeFirst : t.sayWhat);
			field.focus();
			return;
		}
		hint.hidden = true;
		hold(true);
		try {
			await s.ask('act', { note: n.id, act: action, text: words });
			field.value = '';
			field.blur();
			s.show(toasts[action] ?? '');
		} catch (error) {
			fail(t.notSaved + messageOf(error));
		}
		hold(false);
		flush();
	}

	function renderList(): void {
		const content: Node[] = [el('div', 'head', t.onPage)];
		if (notes.length === 0) content.push(el('div', 'empty', t.empty));
		for (const n of notes) {
			const item = el('div', 'item');
			item.append(noteNode(n));
			const target = n.kind === 'element' ? findTarget(n) : null;
			if (n.kind === 'element' && !target) item.append(el('div', 'missing', t.missing));
			s.onClick(item, () => {
				const now = n.kind === 'element' ? findTarget(n) : null;
				if (!now) return;
				now.scrollIntoView({ block: 'center', behavior: 'instant' });
				requestAnimationFrame(() => {
					s.outline(now);
					s.hideTip();
					place();
				});
			});
			content.push(item);
		}
		s.list.replaceChildren(...content);
	}

	function renderNav(): void {
		s.navBox.classList.toggle('hidden', nav.length === 0);
		const at = lastShown === null ? -1 : nav.findIndex((e) => e.id === lastShown);
		s.navText.textContent = `${at < 0 ? '–' : at + 1}${t.of}${nav.length}`;
	}

	function step(by: 1 | -1): void {
		if (nav.length === 0) return;
		const at = lastShown === null ? -1 : nav.findIndex((e) => e.id === lastShown);
		let to: NavEntry;
		if (at >= 0) to = nav[(at + by + nav.length) % nav.length]!;
		else {
			const here = nav.find((e) => notes.some((n) => n.id === e.id));
			to = here ?? (by > 0 ? nav[0]! : nav[nav.length - 1]!);
		}
		lastShown = to.id;
		renderNav();
		s.ask('go', { note: to.id }).catch(() => undefined);
	}

	async function focus(id: string): Promise<{ found: boolean }> {
		lastShown = id;
		renderNav();
		const n = notes.find((x) => x.id === id);
		if (!n) return { found: false };
		if (n.kind === 'page') {
			openCard(null, [n], s.bar);
			return { found: true };
		}
		const spot = spotOf(n);
		if (!spot) {
			openCard(null, [n], s.bar, true);
			return { found: false };
		}
		bringIntoView(spot);
		await frames();
		renderPins();
		place();
		const group = notes.filter((x) => spots.get(x.id) === spot);
		const pin = pins.find((p) => p.spot === spot);
		openCard(
			spot,
			group.length ? group : [n],
			pin?.node ?? (spot instanceof Element ? spot : s.bar)
		);
		return { found: true };
	}

	async function locate(
		target: unknown,
		capture: boolean
	): Promise<{ found: boolean } & Partial<Geometry>> {
		const o = isRecord(target) ? target : {};
		if (o.kind === 'page') {
			scrollTo({ left: 0, top: num(o.scrollY) ? o.scrollY : 0, behavior: 'instant' });
			if (capture) s.aside(true);
			await frames();
			return { found: true, ...geometry(null) };
		}
		const rect = readBox(o.rect);
		const spot: Spot | null =
			o.kind === 'area'
				? rect && { rect }
				: findTarget({ selector: str(o.selector), tag: str(o.tag), text: str(o.text) });
		if (!spot) return { found: false };
		bringIntoView(spot);
		await frames();
		s.outline(spot);
		s.hideTip();
		if (capture) s.aside(true);
		else
			setTimeout(() => {
				if (!s.busy()) s.outline(null);
			}, 4000);
		await frames();
		return { found: true, ...geometry(boxOf(spot)) };
	}

	function restore(): void {
		s.aside(false);
		setTimeout(() => {
			if (!s.busy()) s.outline(null);
		}, 2500);
	}

	/** The reply of the answer field that has the focus, if any. */
	function replyOf(field: Element | null): (() => void) | null {
		return field ? (replies.get(field) ?? null) : null;
	}

	return {
		receive,
		flush,
		place,
		closeCard,
		closeList,
		toggleList,
		step,
		focus,
		locate,
		restore,
		replyOf
	};
}

export type Board = ReturnType<typeof createBoard>;

function messageOf(error: unknown): string {
	return error instanceof Error ? error.message : String(error);
}

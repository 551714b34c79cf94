// The review overlay: runs in the isolated world "quilo-review" of each
// document of the reviewed site. A bar at the bottom offers Report: the
// element under the mouse is outlined and a click picks it (no click reaches
// the site meanwhile), or the whole page is picked; a form takes the note; the
// app answers through `__quilo` and sends the page's notes back as pins.
// Plain DOM, no framework; page data only through textContent and attributes.
import { T, type Words } from './texts';

interface Config {
	lang?: string;
	accent?: string;
	ink?: string;
	admin?: boolean;
}

interface PageNote {
	id: string;
	note: string;
	label: string;
	selector: string;
	tag: string;
	text: string;
	rect: { x: number; y: number; width: number; height: number } | null;
	pending: boolean;
}

type Binding = (payload: string) => void;
type Waiter = { ok: (value: unknown) => void; fail: (error: Error) => void };

const MARK = Symbol.for('quilo.review.overlay');
const QUESTION_LIMIT = 30_000;

(() => {
	const w = window as unknown as Record<string | symbol, unknown>;
	// Named access makes window.__quilo an element when the page has one with that id: test our own mark.
	if (w[MARK]) return;
	w[MARK] = true;
	const config: Config =
		typeof w.__QUILO_REVIEW__ === 'object' && w.__QUILO_REVIEW__ !== null
			? (w.__QUILO_REVIEW__ as Config)
			: {};
	const t: Words = config.lang === 'en' ? T.en : T.it;
	const binding = w.__quiloReview as Binding | undefined;

	let counter = 0;
	const waiting = new Map<number, Waiter>();
	const send = (message: Record<string, unknown>) => {
		try {
			binding?.(JSON.stringify(message));
		} catch {
			// The binding is gone: the page outlived its review.
		}
	};
	const ask = (kind: string, data: Record<string, unknown>): Promise<unknown> =>
		new Promise((ok, fail) => {
			const id = ++counter;
			waiting.set(id, { ok, fail });
			send({ kind, id, ...data });
			setTimeout(() => {
				if (waiting.delete(id)) fail(new Error(t.noAnswer));
			}, QUESTION_LIMIT);
		});

	// The interface lives in a closed shadow root: the site's styles and scripts stay out.
	const host = document.createElement('quilo-review');
	const root = host.attachShadow({ mode: 'closed' });
	const style = document.createElement('style');
	style.textContent = `
:host{all:initial;--q-accent:${cssColour(config.accent, '#0070f0')};--q-ink:${cssColour(config.ink, '#ffffff')}}
.bar{position:fixed;left:50%;bottom:16px;transform:translateX(-50%);z-index:2147483647;display:flex;gap:8px;align-items:center;padding:8px 12px;border-radius:12px;background:#111;color:#fff;font:14px system-ui,sans-serif;box-shadow:0 4px 20px rgba(0,0,0,.3)}
button{font:inherit;border:0;border-radius:8px;padding:6px 10px;cursor:pointer;background:#333;color:#fff}
button.main{background:var(--q-accent);color:var(--q-ink)}
.outline{position:fixed;pointer-events:none;z-index:2147483646;border:2px solid var(--q-accent);background:color-mix(in srgb,var(--q-accent) 12%,transparent);display:none}
.form{position:fixed;right:16px;bottom:72px;z-index:2147483647;width:320px;display:none;flex-direction:column;gap:8px;padding:12px;border-radius:12px;background:#fff;color:#111;font:14px system-ui,sans-serif;box-shadow:0 4px 20px rgba(0,0,0,.3)}
textarea,select{font:inherit;border:1px solid #ccc;border-radius:6px;padding:6px}
.error{color:#b00020;font-size:12px}
.toast{position:fixed;left:50%;bottom:72px;transform:translateX(-50%);z-index:2147483647;padding:8px 12px;border-radius:8px;background:#111;color:#fff;font:13px system-ui,sans-serif;display:none}
.pin{position:absolute;z-index:2147483645;width:24px;height:24px;border-radius:50%;background:var(--q-accent);color:var(--q-ink);font:12px/24px system-ui,sans-serif;text-align:center;cursor:pointer}
.pin.pending{opacity:.6}
.pin.focus{outline:3px solid #111}`;
	root.append(style);
	const el = <K extends keyof HTMLElementTagNameMap>(tag: K, cls = '', text = '') => {
		const node = document.createElement(tag);
		if (cls) node.className = cls;
		if (text) node.textContent = text;
		return node;
	};

	const bar = el('div', 'bar');
	bar.setAttribute('role', 'toolbar');
	bar.setAttribute('aria-label', t.title);
	const add = el('button', 'main', t.add);
	const whole = el('button', '', t.whole);
	const hint = el('span', '', '');
	bar.append(add, whole, hint);
	const outline = el('div', 'outline');
	const toastBox = el('div', 'toast');
	toastBox.setAttribute('role', 'status');
	const pins = el('div');

	const form = el('form', 'form');
	const heading = el('strong', '', t.newNote);
	const picked = el('span');
	const area = el('textarea');
	area.placeholder = t.placeholder;
	area.rows = 4;
	const kind = el('select');
	kind.setAttribute('aria-label', t.kind);
	for (const k of ['design', 'behaviour', 'other'] as const) kind.append(option(k, t[k]));
	const severity = el('select');
	severity.setAttribute('aria-label', t.severity);
	for (const k of ['low', 'medium', 'high'] as const) severity.append(option(k, t[k]));
	const error = el('div', 'error');
	const submit = el('button', 'main', t.send);
	submit.type = 'submit';
	const cancel = el('button', '', t.cancel);
	cancel.type = 'button';
	form.append(heading, picked, area, kind, severity, error, submit, cancel);
	root.append(bar, outline, form, toastBox, pins);

	function option(value: string, label: string) {
		const o = el('option', '', label);
		o.value = value;
		return o;
	}

	let picking = false;
	let pick: { element: Record<string, unknown>; rect: DOMRect | null } | null = null;
	let capture: unknown = null;
	let hovered: Element | null = null;

	const own = (target: EventTarget | null) => target === host;

	function showOutline(rect: DOMRect | null) {
		if (!rect) {
			outline.style.display = 'none';
			return;
		}
		Object.assign(outline.style, {
			display: 'block',
			left: `${rect.left}px`,
			top: `${rect.top}px`,
			width: `${rect.width}px`,
			height: `${rect.height}px`
		});
	}

	function setPicking(on: boolean) {
		picking = on;
		hint.textContent = on ? t.hint : '';
		add.textContent = on ? t.cancel : t.add;
		if (!on) {
			hovered = null;
			if (!pick) showOutline(null);
		}
	}

	// While picking, the site gets no pointer, click or key events: window listeners in the capture phase.
	const swallow = (event: Event) => {
		if (!picking || own(event.target)) return;
		event.preventDefault();
		event.stopImmediatePropagation();
	};
	for (const type of [
		'pointerdown',
		'pointerup',
		'mousedown',
		'mouseup',
		'dblclick',
		'contextmenu',
		'submit',
		'keydown',
		'keyup',
		'keypress'
	])
		window.addEventListener(type, swallow, true);
	window.addEventListener(
		'mousemove',
		(event) => {
			if (!picking) return;
			const target = document.elementFromPoint(event.clientX, event.clientY);
			if (!target || target === host) return;
			hovered = target;
			showOutline(target.getBoundingClientRect());
		},
		true
	);
	window.addEventListener(
		'click',
		(event) => {
			if (!picking || own(event.target)) return;
			event.preventDefault();
			event.stopImmediatePropagation();
			const target = hovered ?? (event.target instanceof Element ? event.target : null);
			if (!target) return;
			setPicking(false);
			const rect = target.getBoundingClientRect();
			pick = { element: describe(target), rect };
			showOutline(rect);
			void openForm();
		},
		true
	);

	add.addEventListener('click', () => {
		if (pick) unpick();
		setPicking(!picking);
	});
	whole.addEventListener('click', () => {
		setPicking(false);
		pick = {
			element: {
				kind: 'page',
				tag: 'page',
				selector: '',
				classes: [],
				attributes: {},
				text: '',
				html: '',
				rect: { x: 0, y: Math.round(scrollY), width: innerWidth, height: innerHeight },
				inPopover: false
			},
			rect: null
		};
		void openForm();
	});
	cancel.addEventListener('click', () => unpick());
	form.addEventListener('submit', (event) => {
		event.preventDefault();
		void save();
	});

	function where() {
		return {
			url: location.href,
			title: document.title,
			window: {
				width: innerWidth,
				height: innerHeight,
				dpr: devicePixelRatio,
				scrollX: Math.round(scrollX),
				scrollY: Math.round(scrollY),
				userAgent: navigator.userAgent
			}
		};
	}

	async function openForm() {
		bar.style.visibility = 'hidden';
		await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
		const r = pick?.rect ?? null;
		try {
			capture = await ask('capture', {
				rect: r ? { x: r.left, y: r.top, width: r.width, height: r.height } : null,
				viewport: { width: innerWidth, height: innerHeight },
				scroll: {
					x: visualViewport?.pageLeft ?? scrollX,
					y: visualViewport?.pageTop ?? scrollY
				}
			});
		} catch {
			capture = null;
		}
		bar.style.visibility = '';
		picked.textContent = String(pick?.element.tag ?? '');
		error.textContent = '';
		area.value = '';
		kind.value = 'other';
		severity.value = 'medium';
		form.style.display = 'flex';
		area.focus();
	}

	function unpick() {
		pick = null;
		capture = null;
		form.style.display = 'none';
		showOutline(null);
		setPicking(false);
	}

	async function save() {
		const note = area.value.trim();
		if (!note || !pick) return;
		submit.disabled = true;
		try {
			await ask('save', {
				...where(),
				element: pick.element,
				note,
				type: kind.value,
				severity: severity.value,
				capture
			});
			unpick();
			say(t.sent);
		} catch (e) {
			error.textContent = t.notSaved + (e instanceof Error ? e.message : String(e));
		}
		submit.disabled = false;
	}

	let toastTimer: ReturnType<typeof setTimeout> | undefined;
	function say(text: string) {
		toastBox.textContent = text;
		toastBox.style.display = 'block';
		clearTimeout(toastTimer);
		toastTimer = setTimeout(() => (toastBox.style.display = 'none'), 4000);
	}

	let notes: PageNote[] = [];
	function drawPins() {
		pins.replaceChildren();
		notes.forEach((n, i) => {
			const target = findTarget(n);
			const box = target?.getBoundingClientRect();
			const x = box ? box.left + scrollX : (n.rect?.x ?? 0);
			const y = box ? box.top + scrollY : (n.rect?.y ?? 0);
			const pin = el('div', n.pending ? 'pin pending' : 'pin', String(i + 1));
			pin.setAttribute('title', `${n.label} · ${n.note}`);
			pin.setAttribute('data-note', n.id);
			pin.style.left = `${Math.max(0, x - 12)}px`;
			pin.style.top = `${Math.max(0, y - 12)}px`;
			pin.style.position = 'absolute';
			pins.append(pin);
		});
	}

	function findTarget(n: PageNote): Element | null {
		let found: Element | null = null;
		if (n.selector) {
			try {
				found = document.querySelector(n.selector);
			} catch {
				found = null;
			}
		}
		if (found && (!n.tag || found.localName === n.tag)) return found;
		if (n.tag && n.text) {
			const start = normal(n.text).slice(0, 60);
			for (const candidate of document.getElementsByTagName(n.tag)) {
				if (normal(textOf(candidate)).startsWith(start)) return candidate;
			}
		}
		return null;
	}

	const readNote = (v: unknown): PageNote | null => {
		if (typeof v !== 'object' || v === null) return null;
		const o = v as Record<string, unknown>;
		if (typeof o.id !== 'string') return null;
		const s = (x: unknown) => (typeof x === 'string' ? x : '');
		const r = o.rect as Record<string, unknown> | null;
		const rect =
			r &&
			typeof r === 'object' &&
			[r.x, r.y, r.width, r.height].every((k) => typeof k === 'number')
				? (r as unknown as PageNote['rect'])
				: null;
		return {
			id: o.id,
			note: s(o.note),
			label: s(o.label),
			selector: s(o.selector),
			tag: s(o.tag),
			text: s(o.text),
			rect,
			pending: o.pending === true
		};
	};

	// The app's side. Each member catches its own errors: the app never sees the overlay fail.
	const api = {
		answer(id: unknown, ok: unknown, value: unknown) {
			try {
				const waiter = typeof id === 'number' ? waiting.get(id) : undefined;
				if (!waiter) return;
				waiting.delete(id as number);
				if (ok === true) waiter.ok(value);
				else waiter.fail(new Error(typeof value === 'string' ? value : String(value)));
			} catch {
				// Ignored.
			}
		},
		notes(data: unknown) {
			try {
				const page = (data as { page?: unknown } | null)?.page;
				notes = Array.isArray(page)
					? page.map(readNote).filter((n): n is PageNote => n !== null)
					: [];
			} catch {
				notes = [];
			}
			try {
				drawPins();
			} catch {
				// Ignored.
			}
		},
		say(text: unknown) {
			try {
				say(String(text));
			} catch {
				// Ignored.
			}
		},
		focus(id: unknown) {
			try {
				for (const pin of pins.children)
					pin.classList.toggle('focus', pin.getAttribute('data-note') === id);
				const n = notes.find((x) => x.id === id);
				if (!n) return;
				const target = findTarget(n);
				if (target) target.scrollIntoView({ block: 'center' });
				else if (n.rect) scrollTo({ top: Math.max(0, n.rect.y - 100) });
			} catch {
				// Ignored.
			}
		}
	};
	Object.defineProperty(window, '__quilo', { value: api, configurable: true, writable: false });

	const start = () => {
		document.documentElement.append(host);
		send({ kind: 'ready', url: location.href, title: document.title });
	};
	if (document.readyState === 'loading')
		document.addEventListener('DOMContentLoaded', start, { once: true });
	else start();

	function cssColour(value: unknown, fallback: string): string {
		return typeof value === 'string' &&
			/^(#[0-9a-f]{3,8}|[a-z]+|(rgb|hsl|oklch)a?\([\d\s.,%/-]+\))$/i.test(value.trim())
			? value.trim()
			: fallback;
	}
})();

function normal(text: string): string {
	return text.replace(/\s+/g, ' ').trim();
}

function textOf(node: Element): string {
	return node instanceof HTMLElement
		? node.innerText || node.textContent || ''
		: node.textContent || '';
}

function describe(node: Element): Record<string, unknown> {
	const rect = node.getBoundingClientRect();
	const attributes: Record<string, string> = {};
	for (const a of Array.from(node.attributes).slice(0, 50)) {
		if (a.name === 'style' || a.name === 'class') continue;
		attributes[a.name] = a.value.slice(0, 300);
	}
	const html = node.outerHTML;
	return {
		tag: node.localName,
		selector: selectorOf(node),
		classes: Array.from(node.classList).slice(0, 50),
		attributes,
		text: normal(textOf(node)).slice(0, 400),
		html: html.length > 1200 ? `${html.slice(0, 1200)}…` : html,
		rect: {
			x: Math.round(rect.left + scrollX),
			y: Math.round(rect.top + scrollY),
			width: Math.round(rect.width),
			height: Math.round(rect.height)
		},
		inPopover: !!node.closest('[popover], dialog[open]')
	};
}

const KEYS = ['data-id', 'data-testid', 'name', 'aria-label', 'for', 'role'];
const STATE =
	/^(w--|is-|has-|active$|open$|selected$|loaded$|inited$|w-condition-invisible$|without-|w-variant-|w-mod-|svelte-|astro-)/;

function matches(parent: Element, segment: string): number {
	try {
		return Array.from(parent.children).filter((c) => c.matches(segment)).length;
	} catch {
		return 0;
	}
}

function segment(node: Element): string {
	if (node.id) {
		try {
			const byId = `#${CSS.escape(node.id)}`;
			if (document.querySelectorAll(byId).length === 1) return byId;
		} catch {
			// Falls through to the name.
		}
	}
	let out = node.localName;
	const key = KEYS.find((k) => node.hasAttribute(k));
	if (key) out += `[${key}="${(node.getAttribute(key) ?? '').replace(/["\\]/g, '\\$&')}"]`;
	for (const c of Array.from(node.classList)
		.filter((c) => !STATE.test(c))
		.slice(0, 2))
		out += `.${CSS.escape(c)}`;
	const parent = node.parentElement;
	if (parent && matches(parent, out) > 1) {
		const same = Array.from(parent.children).filter((c) => c.localName === node.localName);
		out += `:nth-of-type(${same.indexOf(node) + 1})`;
	}
	return out;
}

function selectorOf(node: Element): string {
	const parts: string[] = [];
	let current: Element | null = node;
	for (let step = 0; current && step < 8; step++) {
		if (current === document.body || current === document.documentElement) break;
		const seg = segment(current);
		parts.unshift(seg);
		const joined = parts.join(' > ');
		try {
			if (document.querySelectorAll(joined).length === 1) return joined;
		} catch {
			// Not a valid selector yet: climb on.
		}
		if (seg.startsWith('#')) break;
		current = current.parentElement;
	}
	return parts.join(' > ');
}

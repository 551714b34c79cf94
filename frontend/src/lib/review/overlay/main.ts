// The review overlay: runs in the isolated world "quilo-review" of each
// top-level document of the reviewed site. A bar at the bottom offers Report:
// the element under the mouse is outlined and a click picks it (no click
// reaches the site meanwhile), a drag picks an area, or the whole page is
// picked; a form takes the note. The app answers through `__quilo` and sends
// the page's notes back as pins, cards and a list (board.ts).
//
// The site's scripts live in another world, so its overridden built-ins do not
// reach this code; but they share the DOM and its events. The window listeners
// below are registered before any of the site's, so they see every event
// first: the overlay's own clicks and keys are handled there and kept from the
// site, so that a site stopping propagation everywhere cannot mute the bar.
import { createBoard, boxOf, geometry, type Outlined, type Spot } from './board';
import { button, el, frames, hidePopover, isOpen, showPopover } from './dom';
import { describe, lastingClasses, roundBox, selectorOf, type Box } from './selectors';
import { CSS_TEXT, HOST_STYLE } from './style';
import { T, type Words } from './texts';

const QUESTION_LIMIT = 30_000;
const DRAG = 8;
const STORE_KEY = 'quilo-review-bar';
const POINTER_TYPES = [
	'pointerdown',
	'mousedown',
	'pointerup',
	'mouseup',
	'touchstart',
	'touchend',
	'dblclick',
	'contextmenu',
	'auxclick'
];
const KEY_TYPES = ['keydown', 'keyup', 'keypress', 'input', 'beforeinput'];

type Binding = (payload: string) => void;
type Waiter = { ok: (value: unknown) => void; fail: (error: Error) => void };

(() => {
	const w = window as unknown as Record<string, unknown>;
	// Only top-level documents, once each. The overlay's own property, not
	// window.__quilo: named access would answer a page element with that id.
	if (window.top !== window || Object.prototype.hasOwnProperty.call(window, '__quilo')) return;

	const given =
		typeof w.__QUILO_REVIEW__ === 'object' && w.__QUILO_REVIEW__ !== null
			? (w.__QUILO_REVIEW__ as Record<string, unknown>)
			: {};
	const cfg = {
		lang: typeof given.lang === 'string' ? given.lang : 'it',
		accent: colour(given.accent, '#0070f0'),
		ink: colour(given.ink, '#ffffff'),
		admin: given.admin === true
	};
	const t: Words = cfg.lang === 'en' ? T.en : T.it;
	const mac = /Mac/.test(navigator.platform);

	// Questions to the app and their answers.
	let counter = 0;
	const waiting = new Map<number, Waiter>();
	const send = (message: Record<string, unknown>) => {
		try {
			(w.__quiloReview as Binding)(JSON.stringify(message));
		} catch {
			// No binding: the page outlived its review.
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

	// State of this document.
	let on = false;
	let picked: Element | null = null;
	let pickedData: Record<string, unknown> | null = null;
	let pickedBox: Box | null = null;
	let capture: unknown = null;
	let collapsed = false;
	let drag: { x: number; y: number; moved: boolean } | null = null;
	let dragMark = false;
	let pickTurn = 0;
	let formWanted = false;

	// The interface, built once the document element exists.
	let built = false;
	const host = document.createElement('quilo-notes');
	const root = host.attachShadow({ mode: 'closed' });
	const handlers = new WeakMap<Element, () => void>();
	const onClick = (node: Element, handler: () => void) => handlers.set(node, handler);

	const layer = el('div', 'layer');
	const pinsBox = el('div', 'pins');
	const outlineBox = el('div', 'outline');
	const tip = el('div', 'tip');
	const card = el('div', 'card');
	const list = el('div', 'list');
	const toastBox = el('div', 'toast');
	const bar = el('div', 'bar');
	const tab = el('div', 'tab');
	const navBox = el('div', 'nav');
	const navText = el('span');
	const add = button('', 'main add');
	const notesButton = button(t.notes, 'notes');
	const counts = [el('span', 'count', '0'), el('span', 'count', '0')];
	const form = el('form', 'form');
	const what = el('div', 'what');
	const field = el('textarea');
	const error = el('div', 'error');
	const submit = el('button', 'main');

	const board = createBoard({
		t,
		admin: cfg.admin,
		bar,
		pinsBox,
		card,
		list,
		navBox,
		navText,
		counts,
		onClick,
		ask,
		show,
		outline,
		hideTip: () => (tip.style.display = 'none'),
		busy: () => on || picked !== null,
		aside,
		focused: () => root.activeElement
	});

	function ui(): boolean {
		if (built) return true;
		if (!document.documentElement) return false;
		built = true;
		host.style.cssText = HOST_STYLE;
		host.style.setProperty('--q-accent', cfg.accent);
		host.style.setProperty('--q-ink', cfg.ink);
		// A constructed sheet is not held back by the site's Content-Security-Policy.
		try {
			const sheet = new CSSStyleSheet();
			sheet.replaceSync(CSS_TEXT);
			root.adoptedStyleSheets = [sheet];
		} catch {
			root.append(el('style', '', CSS_TEXT));
		}
		layer.setAttribute('popover', 'manual');
		form.setAttribute('popover', 'manual');
		toastBox.setAttribute('role', 'status');
		bar.setAttribute('role', 'toolbar');
		bar.setAttribute('aria-label', t.title);

		const keys = mac ? ['⌥⇧F', '⌘↵'] : ['Alt+Shift+F', 'Ctrl+↵'];
		const brand = el('span', 'brand');
		brand.append(el('span', 'mark'), el('span', 'label', t.title));
		const prev = button('‹', '', t.prev);
		const next = button('›', '', t.next);
		navBox.append(prev, navText, next);
		const hint = el('span', 'hint', t.hint);
		const whole = button(t.whole, 'whole');
		const hide = button(t.hide, 'quiet hide', t.hideTitle);
		notesButton.append(counts[0]!);
		bar.append(brand, navBox, hint, whole, add, notesButton, hide);
		tab.append(el('span', 'mark'), el('span', '', t.notes), counts[1]!);
		tab.setAttribute('role', 'button');
		addLabel(false, keys[0]!);

		const heading = el('h2', '', t.newNote);
		field.name = 'note';
		field.required = true;
		field.rows = 4;
		field.placeholder = t.placeholder;
		const kinds = radios('type', t.kind, ['design', 'behaviour', 'other'], 'design');
		const severities = radios('severity', t.severity, ['low', 'medium', 'high'], 'medium');
		error.hidden = true;
		const cancel = button(t.cancel);
		submit.type = 'submit';
		submit.append(t.save, el('span', 'key', keys[1]!));
		const actions = el('div', 'buttons');
		actions.append(cancel, submit);
		form.append(heading, what, field, kinds, severities, error, actions);

		layer.append(pinsBox, outlineBox, tip, card, list, toastBox, bar, tab);
		root.append(layer, form);

		onClick(prev, () => board.step(-1));
		onClick(next, () => board.step(1));
		onClick(whole, pickPage);
		onClick(add, () => feedback());
		onClick(notesButton, () => board.toggleList());
		onClick(hide, () => collapse(true));
		onClick(tab, () => collapse(false));
		onClick(cancel, unpick);
		// "submit" does not leave the shadow root: the site never sees it.
		form.addEventListener('submit', (event) => {
			event.preventDefault();
			void save();
		});

		document.documentElement.append(host);
		showPopover(layer);
		let stored: string | null = null;
		try {
			stored = sessionStorage.getItem(STORE_KEY);
		} catch {
			stored = null;
		}
		setCollapsed(stored === 'hidden');
		board.receive([]);
		setInterval(() => {
			safely(keepHost);
			safely(board.place);
		}, 400);
		return true;
	}

	function radios(name: string, label: string, values: string[], checked: string): HTMLElement {
		const row = el('div', 'row');
		row.setAttribute('role', 'radiogroup');
		row.append(el('span', '', label));
		for (const value of values) {
			const item = el('label');
			const input = el('input');
			input.type = 'radio';
			input.name = name;
			input.value = value;
			input.defaultChecked = value === checked;
			item.append(input, t[value as keyof Words]);
			row.append(item);
		}
		return row;
	}

	function addLabel(picking: boolean, key = mac ? '⌥⇧F' : 'Alt+Shift+F') {
		add.replaceChildren(picking ? t.cancel : t.add, el('span', 'key', key));
		add.classList.toggle('main', !picking);
	}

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

	// Outline and tip.
	function outline(target: Outlined | null): void {
		if (!target) {
			outlineBox.style.display = 'none';
			tip.style.display = 'none';
			return;
		}
		let box: DOMRect;
		let label: string;
		if ('window' in target && !(target instanceof Element)) {
			const r = target.window;
			box = new DOMRect(r.x, r.y, r.width, r.height);
			label = areaLabel(r);
		} else {
			box = boxOf(target as Spot);
			label =
				target instanceof Element
					? target.localName +
						lastingClasses(target)
							.map((c) => `.${c}`)
							.join('')
					: areaLabel(box);
		}
		Object.assign(outlineBox.style, {
			display: 'block',
			left: `${box.left - 2}px`,
			top: `${box.top - 2}px`,
			width: `${box.width + 4}px`,
			height: `${box.height + 4}px`
		});
		tip.textContent = label;
		tip.style.display = 'block';
		tip.style.left = `${Math.max(4, box.left)}px`;
		tip.style.top = `${box.top > 26 ? box.top - 24 : box.bottom + 4}px`;
	}

	function areaLabel(r: { width: number; height: number }): string {
		return `${t.area.toLowerCase()} · ${Math.round(r.width)} × ${Math.round(r.height)}`;
	}

	let toastTimer: ReturnType<typeof setTimeout> | undefined;
	function show(text: string): void {
		if (!ui()) return;
		toastBox.textContent = text;
		toastBox.classList.add('open');
		clearTimeout(toastTimer);
		toastTimer = setTimeout(() => toastBox.classList.remove('open'), 2200);
	}

	function aside(on: boolean): void {
		layer.classList.toggle('aside', on);
	}

	// Bar and tab.
	function setCollapsed(value: boolean): void {
		collapsed = value;
		bar.classList.toggle('hidden', value);
		tab.classList.toggle('hidden', !value);
		if (value) {
			board.closeList();
			board.closeCard();
		}
	}

	function collapse(value: boolean): void {
		setCollapsed(value);
		try {
			sessionStorage.setItem(STORE_KEY, value ? 'hidden' : 'shown');
		} catch {
			// Not remembered.
		}
	}

	// The crosshair over the whole page while picking, through a sheet of the
	// document's own that the site's policy does not hold back.
	let cursorSheet: CSSStyleSheet | null = null;
	function crosshair(wanted: boolean): void {
		try {
			if (wanted && !cursorSheet) {
				cursorSheet = new CSSStyleSheet();
				cursorSheet.replaceSync('*,*::before,*::after{cursor:crosshair!important}');
				document.adoptedStyleSheets = [...document.adoptedStyleSheets, cursorSheet];
			} else if (!wanted && cursorSheet) {
				const sheet = cursorSheet;
				cursorSheet = null;
				document.adoptedStyleSheets = document.adoptedStyleSheets.filter((s) => s !== sheet);
			}
		} catch {
			// The page keeps its own cursor.
		}
	}

	function feedback(value?: boolean): void {
		if (!ui()) return;
		const next = value ?? !on;
		if (!next && picked) {
			unpick();
			return;
		}
		if (next && collapsed) collapse(false);
		on = next;
		bar.classList.toggle('picking', on);
		addLabel(on);
		crosshair(on);
		if (on) {
			board.closeCard();
			board.closeList();
		} else {
			drag = null;
			dragMark = false;
			outline(null);
		}
	}

	// Docking: inside the site's open popover or dialog that holds the pick, so
	// that a click in the form is a click inside it (no light dismiss) and a
	// modal dialog does not make the form inert.
	function dock(node: Element | null): void {
		let place: Element = document.documentElement;
		for (let n = node; n; n = n.parentElement) {
			if (isOpen(n) || (n instanceof HTMLDialogElement && n.open)) {
				place = n;
				break;
			}
		}
		if (host.parentNode === place) return;
		const formOpen = isOpen(form);
		place.append(host);
		showPopover(layer);
		if (formOpen) showPopover(form);
	}

	// The site took the host out of the document (a popover it docked in went,
	// or the page rebuilt itself): put it back, with the form still being written.
	function keepHost(): void {
		if (host.isConnected) return;
		document.documentElement.append(host);
		showPopover(layer);
		if (formWanted) showPopover(form);
	}

	// The site opened a popover or a dialog: ours go back on top.
	function raise(): void {
		queueMicrotask(() =>
			safely(() => {
				const focused = root.activeElement;
				for (const popover of [layer, form]) {
					if (!isOpen(popover)) continue;
					hidePopover(popover);
					showPopover(popover);
				}
				if (focused instanceof HTMLElement) focused.focus();
			})
		);
	}

	// Picking.
	function pick(node: Element): void {
		picked = node;
		pickedData = { ...where(), element: describe(node) };
		const r = node.getBoundingClientRect();
		pickedBox = { x: r.left, y: r.top, width: r.width, height: r.height };
		dock(node);
		outline(node);
		tip.style.display = 'none';
		void noteForm(String((pickedData.element as { selector: string }).selector));
	}

	function pickArea(r: Box): void {
		const inside: Element[] = [];
		for (const fx of [0.2, 0.5, 0.8])
			for (const fy of [0.2, 0.5, 0.8]) {
				const found = document.elementFromPoint(r.x + r.width * fx, r.y + r.height * fy);
				if (
					found &&
					found !== host &&
					found !== document.documentElement &&
					found !== document.body &&
					!inside.includes(found)
				)
					inside.push(found);
			}
		const text = inside
			.map((n) => describe(n).text as string)
			.join(' ')
			.slice(0, 400);
		picked = document.documentElement;
		pickedBox = r;
		pickedData = {
			...where(),
			element: {
				kind: 'area',
				tag: 'area',
				selector: '',
				classes: [],
				attributes: {},
				text,
				html: '',
				rect: roundBox({ x: r.x + scrollX, y: r.y + scrollY, width: r.width, height: r.height }),
				inPopover: false,
				inside: inside.slice(0, 5).map(selectorOf)
			}
		};
		outline({ window: r });
		tip.style.display = 'none';
		void noteForm(`${t.area} · ${Math.round(r.width)} × ${Math.round(r.height)}`);
	}

	function pickPage(): void {
		if (picked) return;
		picked = document.documentElement;
		pickedBox = null;
		pickedData = {
			...where(),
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
			}
		};
		outline(null);
		void noteForm(t.wholePage);
	}

	async function noteForm(said: string): Promise<void> {
		const turn = ++pickTurn;
		aside(true);
		await frames();
		const view = geometry(null);
		let answer: unknown = null;
		try {
			answer = await ask('capture', { ...view, rect: pickedBox });
		} catch {
			answer = null;
		}
		aside(false);
		if (turn !== pickTurn || !picked) return;
		capture = answer;
		what.textContent = said;
		error.hidden = true;
		form.reset();
		formWanted = true;
		showPopover(form);
		field.focus();
	}

	async function save(): Promise<void> {
		const data = new FormData(form);
		const note = String(data.get('note') ?? '').trim();
		if (!note || !picked || !pickedData) return;
		submit.disabled = true;
		try {
			await ask('save', {
				...pickedData,
				note,
				type: String(data.get('type') ?? 'design'),
				severity: String(data.get('severity') ?? 'medium'),
				capture
			});
			unpick();
			show(t.saved);
		} catch (e) {
			error.textContent = t.notSaved + (e instanceof Error ? e.message : String(e));
			error.hidden = false;
		}
		submit.disabled = false;
	}

	function unpick(): void {
		pickTurn++;
		picked = null;
		pickedData = null;
		pickedBox = null;
		capture = null;
		formWanted = false;
		hidePopover(form);
		outline(null);
		dock(null);
		feedback(false);
	}

	// Page-wide listeners, on the window in the capture phase.
	const stop = (event: Event) => {
		event.preventDefault();
		event.stopImmediatePropagation();
	};

	/** The overlay's own element an event of ours is about. */
	function innerTarget(event: Event): Element | null {
		if (event instanceof MouseEvent && event.detail > 0)
			return root.elementFromPoint(event.clientX, event.clientY) ?? root.activeElement;
		return root.activeElement;
	}

	function route(event: Event): void {
		for (let n = innerTarget(event); n; n = n.parentElement) {
			const handler = handlers.get(n);
			if (handler) {
				if (!(n instanceof HTMLButtonElement && n.disabled)) handler();
				return;
			}
		}
	}

	function keys(event: KeyboardEvent): boolean {
		if (event.type !== 'keydown') return false;
		if (event.altKey && event.shiftKey && event.code === 'KeyF') {
			stop(event);
			feedback();
			return true;
		}
		if (event.key === 'Enter' && (event.metaKey || event.ctrlKey)) {
			if (picked) {
				stop(event);
				if (isOpen(form)) void save();
				return true;
			}
			const reply = event.target === host ? board.replyOf(root.activeElement) : null;
			if (reply) {
				stop(event);
				reply();
				return true;
			}
			return false;
		}
		if (event.key === 'Escape' && on) {
			stop(event);
			if (picked) unpick();
			else feedback(false);
			return true;
		}
		return false;
	}

	function own(event: Event): void {
		if (event.type === 'click') {
			event.stopImmediatePropagation();
			route(event);
		} else if (event.type === 'focusout') setTimeout(() => safely(board.flush), 0);
		else if (KEY_TYPES.includes(event.type)) {
			if (!(event instanceof KeyboardEvent && keys(event))) event.stopImmediatePropagation();
		}
	}

	function elementAt(x: number, y: number): Element | null {
		const found = document.elementFromPoint(x, y);
		return found && found !== host ? found : null;
	}

	function onPointerMove(event: PointerEvent): void {
		if (picked) return;
		if (drag) {
			const dx = event.clientX - drag.x;
			const dy = event.clientY - drag.y;
			if (!drag.moved && Math.hypot(dx, dy) >= DRAG) drag.moved = true;
			if (drag.moved) {
				outline({ window: dragBox(event) });
				return;
			}
		}
		const found = elementAt(event.clientX, event.clientY);
		if (found) outline(found);
	}

	function dragBox(event: MouseEvent): Box {
		const d = drag!;
		return {
			x: Math.min(d.x, event.clientX),
			y: Math.min(d.y, event.clientY),
			width: Math.abs(event.clientX - d.x),
			height: Math.abs(event.clientY - d.y)
		};
	}

	function picking(event: Event): void {
		const type = event.type;
		if (type === 'pointermove') {
			onPointerMove(event as PointerEvent);
			return;
		}
		if (KEY_TYPES.includes(type)) {
			stop(event);
			return;
		}
		if (type === 'click') {
			stop(event);
			if (dragMark) {
				dragMark = false;
				return;
			}
			const e = event as MouseEvent;
			const found = picked ? null : elementAt(e.clientX, e.clientY);
			if (found) pick(found);
			return;
		}
		if (!POINTER_TYPES.includes(type)) return;
		stop(event);
		if (type === 'pointerdown') {
			const e = event as PointerEvent;
			drag = e.button === 0 && !picked ? { x: e.clientX, y: e.clientY, moved: false } : null;
		} else if (type === 'pointerup' && drag) {
			const e = event as PointerEvent;
			const box = drag.moved ? dragBox(e) : null;
			drag = null;
			if (box && box.width > DRAG && box.height > DRAG) {
				dragMark = true;
				pickArea(box);
			} else if (!box && e.pointerType === 'touch' && !picked) {
				// A tap brings no click: the touch's own events were stopped above.
				const found = elementAt(e.clientX, e.clientY);
				if (found) pick(found);
			}
		}
	}

	function listen(event: Event): void {
		safely(() => {
			const type = event.type;
			if (type === 'scroll') {
				if (built) board.place();
				return;
			}
			if (type === 'toggle') {
				if (built && (event as ToggleEvent).newState === 'open') raise();
				return;
			}
			if (built && event.target === host) {
				own(event);
				return;
			}
			if (event instanceof KeyboardEvent && keys(event)) return;
			if (on) picking(event);
		});
	}
	for (const type of [
		...POINTER_TYPES,
		...KEY_TYPES,
		'click',
		'pointermove',
		'focusout',
		'scroll',
		'toggle'
	])
		window.addEventListener(type, listen, { capture: true, passive: false });

	// The app's side. Each member catches its own errors.
	const api = {
		answer(id: unknown, ok: unknown, value: unknown): void {
			safely(() => {
				if (typeof id !== 'number') return;
				const waiter = waiting.get(id);
				if (!waiter) return;
				waiting.delete(id);
				if (ok === true) waiter.ok(value);
				else waiter.fail(new Error(textOf(value)));
			});
		},
		notes(next: unknown): void {
			safely(() => ui() && board.receive(next));
		},
		async focus(id: unknown): Promise<{ found: boolean }> {
			try {
				if (!ui()) return { found: false };
				return await board.focus(typeof id === 'string' ? id : textOf(id));
			} catch {
				return { found: false };
			}
		},
		async locate(target: unknown, wanted: unknown): Promise<unknown> {
			try {
				if (!ui()) return { found: false };
				return await board.locate(target, wanted === true);
			} catch {
				return { found: false };
			}
		},
		restore(): void {
			safely(() => ui() && board.restore());
		},
		say(text: unknown): void {
			safely(() => show(textOf(text)));
		}
	};
	Object.defineProperty(window, '__quilo', { value: Object.freeze(api), enumerable: false });

	const start = () =>
		safely(() => {
			ui();
			send({ kind: 'ready', url: location.href, title: document.title });
		});
	if (document.readyState === 'loading')
		window.addEventListener('DOMContentLoaded', start, { capture: true, once: true });
	else start();
})();

function safely(work: () => unknown): void {
	try {
		work();
	} catch {
		// The overlay never lets one failure stop the page or the app.
	}
}

function textOf(value: unknown): string {
	try {
		return typeof value === 'string' ? value : String(value);
	} catch {
		return '';
	}
}

/** A colour for a custom property: accepted only when the browser reads it as one. */
function colour(value: unknown, fallback: string): string {
	if (typeof value !== 'string') return fallback;
	try {
		return CSS.supports('color', value) ? value : fallback;
	} catch {
		return fallback;
	}
}

// Finding a note's element again: short selectors built from names that
// survive the site being published again, and the element record of a pick.
// Odd ids, classes and attribute values never throw: a selector that is not
// valid simply matches nothing.

/** Attributes that name an element for good, in order of preference. */
export const KEYS = ['data-id', 'data-testid', 'name', 'aria-label', 'for', 'role'];
/** Classes that come and go with state, or that site builders generate. */
export const STATE =
	/^(w--|is-|has-|active$|open$|selected$|loaded$|inited$|w-condition-invisible$|without-|w-variant-|w-mod-|svelte-|astro-)/;

// A note stays small whatever the page: at most this many classes and attributes.
const MAX_CLASSES = 50;
const MAX_ATTRIBUTES = 50;

export interface Box {
	x: number;
	y: number;
	width: number;
	height: number;
}

export function normal(text: string): string {
	return text.replace(/\s+/g, ' ').trim();
}

/** The rendered text, or the text content when there is none. */
export function textOf(node: Element): string {
	const rendered = node instanceof HTMLElement ? node.innerText : '';
	return rendered || node.textContent || '';
}

/** The first two classes that do not come and go with state. */
export function lastingClasses(node: Element): string[] {
	const out: string[] = [];
	for (const c of Array.from(node.classList)) {
		if (STATE.test(c)) continue;
		out.push(c);
		if (out.length === 2) break;
	}
	return out;
}

function count(selector: string, within: ParentNode = document): number {
	try {
		return within.querySelectorAll(selector).length;
	} catch {
		return 0;
	}
}

function matchingChildren(parent: Element, selector: string): number {
	try {
		let n = 0;
		for (const child of Array.from(parent.children)) if (child.matches(selector)) n++;
		return n;
	} catch {
		return 0;
	}
}

export function segment(node: Element): string {
	if (node.id) {
		const byId = `#${CSS.escape(node.id)}`;
		if (count(byId) === 1) return byId;
	}
	let out = CSS.escape(node.localName);
	const key = KEYS.find((k) => node.hasAttribute(k));
	if (key) out += `[${key}="${(node.getAttribute(key) ?? '').replace(/["\\]/g, '\\$&')}"]`;
	for (const c of lastingClasses(node)) out += `.${CSS.escape(c)}`;
	const parent = node.parentElement;
	if (parent && matchingChildren(parent, out) > 1) {
		let position = 0;
		for (const child of Array.from(parent.children)) {
			if (child.localName === node.localName) position++;
			if (child === node) break;
		}
		out += `:nth-of-type(${position})`;
	}
	return out;
}

export function selectorOf(node: Element): string {
	const parts: string[] = [];
	let current: Element | null = node;
	for (let step = 0; current && step < 8; step++) {
		if (current === document.body || current === document.documentElement) break;
		const seg = segment(current);
		parts.unshift(seg);
		const joined = parts.join(' > ');
		if (count(joined) === 1) return joined;
		if (seg.startsWith('#')) break;
		current = current.parentElement;
	}
	return parts.join(' > ');
}

export interface Target {
	selector?: string;
	tag?: string;
	text?: string;
}

/** A note's element on the page as it is now, or null. */
export function findTarget(target: Target): Element | null {
	const { selector = '', tag = '', text = '' } = target;
	if (selector) {
		let found: Element | null = null;
		try {
			found = document.querySelector(selector);
		} catch {
			found = null;
		}
		if (found && (!tag || found.localName === tag)) return found;
	}
	if (tag && text) {
		const start = normal(text).slice(0, 60);
		let candidates: HTMLCollectionOf<Element>;
		try {
			candidates = document.getElementsByTagName(tag);
		} catch {
			return null;
		}
		for (const candidate of Array.from(candidates))
			if (normal(textOf(candidate)).startsWith(start)) return candidate;
	}
	return null;
}

/** Whether the element lies inside an element with "popover" or an open dialog. */
export function inPopover(node: Element): boolean {
	for (let n: Element | null = node; n; n = n.parentElement) {
		if (n.hasAttribute('popover')) return true;
		if (n instanceof HTMLDialogElement && n.open) return true;
	}
	return false;
}

function attributesOf(node: Element): Record<string, string> {
	// Attribute names such as "__proto__" stay plain members.
	const out: Record<string, string> = {};
	let taken = 0;
	for (const a of Array.from(node.attributes)) {
		if (a.name === 'style' || a.name === 'class') continue;
		if (taken++ === MAX_ATTRIBUTES) break;
		Object.defineProperty(out, a.name, {
			value: a.value.slice(0, 300),
			enumerable: true,
			writable: true,
			configurable: true
		});
	}
	return out;
}

export function roundBox(b: Box): Box {
	return {
		x: Math.round(b.x),
		y: Math.round(b.y),
		width: Math.round(b.width),
		height: Math.round(b.height)
	};
}

/** The element record of a picked element. */
export function describe(node: Element): Record<string, unknown> {
	const rect = node.getBoundingClientRect();
	const html = node.outerHTML;
	return {
		tag: node.localName,
		selector: selectorOf(node),
		classes: Array.from(node.classList).slice(0, MAX_CLASSES),
		attributes: attributesOf(node),
		text: normal(textOf(node)).slice(0, 400),
		html: html.length > 1200 ? `${html.slice(0, 1200)}…` : html,
		rect: roundBox({
			x: rect.left + scrollX,
			y: rect.top + scrollY,
			width: rect.width,
			height: rect.height
		}),
		inPopover: inPopover(node)
	};
}

// Small builders for the overlay's own elements. Page and note data go in
// through textContent and setAttribute only, never as markup.
export function el<K extends keyof HTMLElementTagNameMap>(
	tag: K,
	cls = '',
	text = ''
): HTMLElementTagNameMap[K] {
	const node = document.createElement(tag);
	if (cls) node.className = cls;
	if (text) node.textContent = text;
	return node;
}

export function button(text: string, cls = '', title = ''): HTMLButtonElement {
	const b = el('button', cls, text);
	b.type = 'button';
	if (title) b.setAttribute('title', title);
	return b;
}

export function isOpen(popover: Element): boolean {
	try {
		return popover.matches(':popover-open');
	} catch {
		return false;
	}
}

export function showPopover(popover: HTMLElement): void {
	try {
		if (!isOpen(popover)) popover.showPopover();
	} catch {
		// A popover that cannot open (not in the document): it stays as it is.
	}
}

export function hidePopover(popover: HTMLElement): void {
	try {
		if (isOpen(popover)) popover.hidePopover();
	} catch {
		// Already closed.
	}
}

/** Two animation frames: the browser has drawn what changed. */
export function frames(): Promise<void> {
	return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done())));
}

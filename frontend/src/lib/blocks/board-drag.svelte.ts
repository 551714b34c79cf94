// Dragging a card with the pointer (mouse or pen, primary button): the drag
// starts after 5 px, a turned copy follows the pointer, the column under it
// and the insertion index are tracked, columns and the board scroll near
// their edges, and the release reports where the card went.
import { edgeScroll, insertionIndex } from './board';

export interface DropTarget {
	column: string;
	index: number;
}

export interface DragDeps {
	/** The board's scrolling element. */
	board: () => HTMLElement | null;
	/** A drop over a column; `id` is the dragged card's. */
	drop: (id: string, target: DropTarget) => void;
}

const THRESHOLD = 5;

export class BoardDrag {
	/** The dragged card's id while a drag runs. */
	dragging = $state<string | null>(null);
	/** Where the gap shows. */
	target = $state<DropTarget | null>(null);

	#deps: DragDeps;
	#start: { x: number; y: number; id: string; el: HTMLElement; pointer: number } | null = null;
	#ghost: HTMLElement | null = null;
	#offset = { x: 0, y: 0 };
	#pointer = { x: 0, y: 0 };
	#frame = 0;
	#justDropped = false;

	constructor(deps: DragDeps) {
		this.#deps = deps;
	}

	/** Whether a click should be ignored because a drag just ended. */
	swallowClick(): boolean {
		const was = this.#justDropped;
		this.#justDropped = false;
		return was;
	}

	down(event: PointerEvent, id: string, el: HTMLElement): void {
		if (event.button !== 0 || (event.pointerType !== 'mouse' && event.pointerType !== 'pen'))
			return;
		this.#justDropped = false;
		this.#start = { x: event.clientX, y: event.clientY, id, el, pointer: event.pointerId };
		window.addEventListener('pointermove', this.#move);
		window.addEventListener('pointerup', this.#up);
		window.addEventListener('pointercancel', this.#cancel);
	}

	#move = (event: PointerEvent): void => {
		const start = this.#start;
		if (!start || event.pointerId !== start.pointer) return;
		this.#pointer = { x: event.clientX, y: event.clientY };
		if (!this.dragging) {
			if (Math.hypot(event.clientX - start.x, event.clientY - start.y) < THRESHOLD) return;
			this.#begin(start.el, start.id);
		}
		event.preventDefault();
		this.#place();
		this.#track();
	};

	#begin(el: HTMLElement, id: string): void {
		const rect = el.getBoundingClientRect();
		this.#offset = { x: this.#start!.x - rect.left, y: this.#start!.y - rect.top };
		const ghost = el.cloneNode(true) as HTMLElement;
		ghost.removeAttribute('data-testid');
		ghost.setAttribute('data-drag-ghost', '');
		ghost.setAttribute('aria-hidden', 'true');
		Object.assign(ghost.style, {
			position: 'fixed',
			left: '0',
			top: '0',
			width: `${rect.width}px`,
			pointerEvents: 'none',
			zIndex: '60',
			margin: '0',
			boxShadow: '0 12px 28px rgb(0 0 0 / 0.18)'
		});
		document.body.appendChild(ghost);
		this.#ghost = ghost;
		document.documentElement.style.cursor = 'grabbing';
		document.body.style.userSelect = 'none';
		this.dragging = id;
		this.#frame = requestAnimationFrame(this.#scroll);
	}

	#place(): void {
		if (!this.#ghost) return;
		const x = this.#pointer.x - this.#offset.x;
		const y = this.#pointer.y - this.#offset.y;
		this.#ghost.style.transform = `translate(${x}px, ${y}px) rotate(1.5deg)`;
	}

	#columnAt(x: number, y: number): HTMLElement | null {
		const el = document.elementFromPoint(x, y);
		return (el?.closest('[data-column]') as HTMLElement | null) ?? null;
	}

	#track(): void {
		const column = this.#columnAt(this.#pointer.x, this.#pointer.y);
		if (!column) {
			this.target = null;
			return;
		}
		const cards = [...column.querySelectorAll<HTMLElement>('[data-card]')].filter(
			(c) => c.dataset.card !== this.dragging
		);
		const middles = cards.map((c) => {
			const r = c.getBoundingClientRect();
			return r.top + r.height / 2;
		});
		const index = insertionIndex(middles, this.#pointer.y);
		const key = column.dataset.column ?? '';
		if (this.target?.column !== key || this.target.index !== index)
			this.target = { column: key, index };
	}

	#scroll = (): void => {
		if (!this.dragging) return;
		const { x, y } = this.#pointer;
		const list = this.#columnAt(x, y)?.querySelector<HTMLElement>('[data-column-list]');
		if (list) {
			const r = list.getBoundingClientRect();
			const dy = edgeScroll(y, r.top, r.bottom, 12);
			if (dy) list.scrollTop += dy;
		}
		const board = this.#deps.board();
		if (board) {
			const r = board.getBoundingClientRect();
			const dx = edgeScroll(x, r.left, r.right, 16);
			if (dx) board.scrollLeft += dx;
		}
		this.#track();
		this.#frame = requestAnimationFrame(this.#scroll);
	};

	#up = (event: PointerEvent): void => {
		if (this.#start && event.pointerId !== this.#start.pointer) return;
		const id = this.dragging;
		if (id) {
			this.#pointer = { x: event.clientX, y: event.clientY };
			this.#track();
			const target = this.target;
			this.#justDropped = true;
			this.#end();
			if (target) this.#deps.drop(id, target);
		} else this.#end();
	};

	#cancel = (): void => this.#end();

	#end(): void {
		cancelAnimationFrame(this.#frame);
		window.removeEventListener('pointermove', this.#move);
		window.removeEventListener('pointerup', this.#up);
		window.removeEventListener('pointercancel', this.#cancel);
		this.#ghost?.remove();
		this.#ghost = null;
		if (this.dragging) {
			document.documentElement.style.cursor = '';
			document.body.style.userSelect = '';
		}
		this.#start = null;
		this.dragging = null;
		this.target = null;
	}

	destroy(): void {
		this.#end();
	}
}

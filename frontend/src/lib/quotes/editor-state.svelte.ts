// One quote being edited: a deep copy, the last saved snapshot (its JSON
// text) and the dirty flag, the leave guard in front of going back and
// duplicating, the delete confirmation, the PDF and the lines' number fields.
import type { Product } from '$lib/agent/catalog';
import { errorText, type Notify } from './env';
import { pdfFileName } from './figures';
import { commitNumber, type NumberField } from './totals';
import type { Quote, QuoteSettings, QuoteStatus } from './types';

export interface EditorActions {
	save(quote: Quote): Promise<boolean>;
	close(): void;
	duplicate(quote: Quote): void;
	remove(id: string): Promise<boolean>;
	pdf(quote: Quote): Promise<Uint8Array>;
	saveDownload(bytes: Uint8Array, name: string): Promise<string | null>;
	reveal(path: string): Promise<void>;
}

export interface EditorWords {
	saved(): string;
	fileSaved(): string;
	show(): string;
	emptyPdf(): string;
}

const clone = (quote: Quote): Quote => JSON.parse(JSON.stringify(quote)) as Quote;

export class QuoteEditorState {
	copy: Quote = $state() as Quote;
	snapshot = $state('');
	deleteOpen = $state(false);
	deleting = $state(false);
	pdfRunning = $state(false);
	saving = $state(false);
	/** The action held while the leave dialog is open. */
	pending: (() => void) | null = $state(null);
	readonly dirty = $derived(JSON.stringify(this.copy) !== this.snapshot);

	constructor(
		quote: Quote,
		private readonly settings: () => Pick<QuoteSettings, 'prefix' | 'vat'>,
		private readonly actions: EditorActions,
		private readonly notify: Notify,
		private readonly words: EditorWords
	) {
		this.copy = clone(quote);
		this.snapshot = JSON.stringify(this.copy);
	}

	get leaveOpen(): boolean {
		return this.pending !== null;
	}

	/** A plain copy of what is being edited, as it stands now. */
	take(): Quote {
		return clone($state.snapshot(this.copy) as Quote);
	}

	async save(): Promise<boolean> {
		if (this.saving) return false;
		const snap = this.take();
		this.saving = true;
		try {
			const ok = await this.actions.save(snap);
			if (ok) {
				this.snapshot = JSON.stringify(snap);
				this.notify.success(this.words.saved());
			}
			return ok;
		} finally {
			this.saving = false;
		}
	}

	/** Runs the action at once when clean; otherwise holds it and opens the leave dialog. */
	leave(action: () => void): void {
		if (this.dirty) this.pending = action;
		else action();
	}

	back(): void {
		this.leave(() => this.actions.close());
	}

	duplicate(): void {
		const snap = this.take();
		this.leave(() => this.actions.duplicate(snap));
	}

	async leaveSave(): Promise<void> {
		const action = this.pending;
		if (!action || this.saving) return;
		if (await this.save()) {
			this.pending = null;
			action();
		}
	}

	leaveDiscard(): void {
		const action = this.pending;
		if (!action || this.saving) return;
		this.copy = JSON.parse(this.snapshot) as Quote;
		this.pending = null;
		action();
	}

	leaveCancel(): void {
		this.pending = null;
	}

	askDelete(): void {
		this.deleteOpen = true;
	}

	async confirmDelete(): Promise<void> {
		if (this.deleting) return;
		this.deleting = true;
		try {
			if (await this.actions.remove(this.copy.id)) this.deleteOpen = false;
		} finally {
			this.deleting = false;
		}
	}

	/** Saves unsaved changes first; then the server's PDF into Downloads. */
	async pdf(): Promise<void> {
		if (this.pdfRunning || this.saving) return;
		if (this.dirty && !(await this.save())) return;
		this.pdfRunning = true;
		try {
			const quote = this.take();
			const bytes = await this.actions.pdf(quote);
			if (bytes.byteLength === 0) throw new Error(this.words.emptyPdf());
			const path = await this.actions.saveDownload(
				bytes,
				pdfFileName(this.settings().prefix, quote)
			);
			this.notify.success(
				this.words.fileSaved(),
				path
					? {
							label: this.words.show(),
							run: () =>
								void this.actions.reveal(path).catch((e) => this.notify.error(errorText(e)))
						}
					: undefined
			);
		} catch (error) {
			this.notify.error(errorText(error));
		} finally {
			this.pdfRunning = false;
		}
	}

	/** A number field of a line, committed (left, or Enter). */
	commit(index: number, field: NumberField, typed: string): void {
		const line = this.copy.lines[index];
		if (line) line[field] = commitNumber(field, typed);
	}

	setStatus(status: QuoteStatus): void {
		this.copy.status = status;
	}

	addFreeLine(): void {
		this.copy.lines.push({
			code: '',
			description: '',
			qty: 1,
			um: '',
			price: 0,
			discount: 0,
			vat: this.settings().vat
		});
	}

	pick(product: Product, price: number): void {
		this.copy.lines.push({
			code: typeof product.code === 'string' ? product.code : '',
			description: typeof product.description === 'string' ? product.description : '',
			qty: 1,
			um: typeof product.um === 'string' ? product.um : '',
			price,
			discount: 0,
			vat: this.settings().vat
		});
	}

	removeLine(index: number): void {
		this.copy.lines.splice(index, 1);
	}
}

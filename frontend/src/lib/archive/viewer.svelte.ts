// The document viewer's loading: the viewer record, the bytes shown through an
// object address of a media type from the table, and the text. An answer that
// arrives after the dialog closed or another document opened makes no address,
// and every address made is released.
import type { ArchiveApi } from './api';
import { hasMedia, mediaType } from './logic';
import type { ArchiveDocument } from './records';
import { errorText } from './screen.svelte';

export interface ObjectUrls {
	create(bytes: Uint8Array, type: string): string;
	revoke(url: string): void;
}

const browserUrls: ObjectUrls = {
	create: (bytes, type) =>
		URL.createObjectURL(new Blob([bytes.slice().buffer as ArrayBuffer], { type })),
	revoke: (url) => URL.revokeObjectURL(url)
};

export class ViewerState {
	document: ArchiveDocument | null = $state.raw(null);
	loading = $state(false);
	error: string | null = $state(null);
	source: string | null = $state(null);
	media: { url: string; type: string } | null = $state.raw(null);
	text: string | null = $state(null);

	readonly #api: Pick<ArchiveApi, 'viewer' | 'file' | 'text'>;
	readonly #urls: ObjectUrls;
	#opening = 0;

	constructor(api: Pick<ArchiveApi, 'viewer' | 'file' | 'text'>, urls: ObjectUrls = browserUrls) {
		this.#api = api;
		this.#urls = urls;
	}

	async open(doc: ArchiveDocument): Promise<void> {
		this.close();
		const opening = ++this.#opening;
		const current = () => opening === this.#opening;
		this.document = doc;
		this.loading = true;
		try {
			const record = await this.#api.viewer(doc.id);
			if (!current()) return;
			this.source = record.source;
			if (hasMedia(doc.kind) && record.hasFile) {
				const type = mediaType(doc.origPath, doc.kind);
				const bytes = await this.#api.file(doc.id);
				if (!current()) return;
				if (type) this.media = { url: this.#urls.create(bytes, type), type };
			}
			let text = record.canonicalText;
			if (text === null && doc.kind !== 'pdf') {
				const fetched = await this.#api.text(doc.id);
				if (!current()) return;
				text = fetched;
			}
			this.text = text === '' ? null : text;
		} catch (failure) {
			if (current()) this.error = errorText(failure);
		} finally {
			if (current()) this.loading = false;
		}
	}

	/** Closes the dialog: answers still on their way are discarded, the address released. */
	close(): void {
		this.#opening++;
		if (this.media) this.#urls.revoke(this.media.url);
		this.media = null;
		this.document = null;
		this.loading = false;
		this.error = null;
		this.source = null;
		this.text = null;
	}
}

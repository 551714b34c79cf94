// The recorder's chunks, per stream: appended to the stream's file strictly
// in order, or kept in memory without a file. A failed write marks the
// recording "disk". For the audio the failed chunk and every later one stay
// in memory, so the saved audio (the bytes written plus those chunks) is
// complete; a video keeps only what was written.
export interface ChunkWriter<T> {
	append: (path: string, chunk: T) => Promise<void>;
}

export class ChunkStore<T = Blob> {
	/** Chunks kept in memory: all of them without a file, the tail after a failed audio write. */
	readonly memory: T[] = [];
	failed = false;
	private path: string | null = null;
	private chain: Promise<void>;

	/**
	 * `path` may still be on its way (the files are made once the recorder
	 * knows its real type): chunks given meanwhile wait for it, in order.
	 */
	constructor(
		readonly kind: 'audio' | 'video',
		path: string | null | Promise<string | null>,
		private readonly writer: ChunkWriter<T>,
		private readonly onFailure: () => void
	) {
		this.chain = Promise.resolve(path).then(
			(p) => void (this.path = p),
			() => void (this.path = null)
		);
	}

	get onDisk(): boolean {
		return this.path !== null;
	}

	/** The file the chunks go to, once known (null: memory). */
	get file(): string | null {
		return this.path;
	}

	add(chunk: T): Promise<void> {
		this.chain = this.chain.then(async () => {
			if (this.path === null || (this.failed && this.kind === 'audio')) {
				this.memory.push(chunk);
				return;
			}
			try {
				await this.writer.append(this.path, chunk);
			} catch (error) {
				console.warn('call recording chunk', error);
				this.failed = true;
				this.onFailure();
				if (this.kind === 'audio') this.memory.push(chunk);
			}
		});
		return this.chain;
	}

	/** Resolves once every chunk given so far is written or kept. */
	settled(): Promise<void> {
		return this.chain;
	}

	/** Drops what is held in memory (after saving or discarding). */
	forget(): void {
		this.memory.length = 0;
	}
}

// The sections of the open module, shared between the module screen (which
// fills them) and the shell's sidebar (which draws them and selects one).
import type { Component } from 'svelte';

export interface SectionEntry {
	/** The block key. */
	value: string;
	label: string;
	icon?: Component;
	description?: string;
	badge?: number;
	badgeLabel?: string;
	unread?: boolean;
	/** For a staff member: "general", "client" (what the client uses) or "admin". */
	group?: 'general' | 'client' | 'admin';
}

export class SectionNav {
	sections: SectionEntry[] = $state([]);
	value = $state('');
	/** A block key asked for before the module screen opened (palette, to-do entry). */
	wanted: string | null = $state(null);
}

export const sectionNav = new SectionNav();

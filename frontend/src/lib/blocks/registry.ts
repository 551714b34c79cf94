// Block types: the icon of each in the section list (the team console uses
// them too) and the view that draws it. A type without a view shows
// blocks.comingSoon; later screen families register their views here.
import type { Component } from 'svelte';
import Blocks from '@lucide/svelte/icons/blocks';
import Calendar from '@lucide/svelte/icons/calendar';
import ChartColumn from '@lucide/svelte/icons/chart-column';
import FileText from '@lucide/svelte/icons/file-text';
import Folder from '@lucide/svelte/icons/folder';
import Info from '@lucide/svelte/icons/info';
import Kanban from '@lucide/svelte/icons/kanban';
import KeyRound from '@lucide/svelte/icons/key-round';
import Link from '@lucide/svelte/icons/link';
import ListChecks from '@lucide/svelte/icons/list-checks';
import MessageCircleQuestion from '@lucide/svelte/icons/message-circle-question-mark';
import MessageSquareDot from '@lucide/svelte/icons/message-square-dot';
import Palette from '@lucide/svelte/icons/palette';
import StickyNote from '@lucide/svelte/icons/sticky-note';
import Type from '@lucide/svelte/icons/type';
import Workflow from '@lucide/svelte/icons/workflow';
import type { BlockData } from './types';

/** What every block view receives. */
export interface BlockViewProps {
	data: BlockData;
	companyId: string;
	instance: string;
	archive: string[] | null;
	/** Fetches this block again; resolves when done. */
	onchange: () => Promise<void>;
	/** Only for the info view: the other blocks with a view. */
	sections?: unknown;
	onopen?: (key: string) => void;
	/** Opens a new request to the team about this module (the customer app only). */
	onwrite?: () => void;
}

export type BlockView = Component<BlockViewProps>;

export const BLOCK_ICONS: Record<string, Component> = {
	info: Info,
	notes: StickyNote,
	feedback: MessageSquareDot,
	files: Folder,
	kanban: Kanban,
	timeline: Calendar,
	form: ListChecks,
	credentials: KeyRound,
	questions: MessageCircleQuestion,
	report: ChartColumn,
	automations: Workflow,
	links: Link,
	palette: Palette,
	typography: Type
};

/** The icon of a block type (a neutral one for unknown types). */
export const blockIcon = (type: string): Component => BLOCK_ICONS[type] ?? Blocks;

export const FILE_ICON = FileText;

const views = new Map<string, BlockView>();

/** Registers the view of a block type. */
export function registerBlockView(type: string, view: BlockView): void {
	views.set(type, view);
}

export const blockView = (type: string): BlockView | undefined => views.get(type);
export const hasBlockView = (type: string): boolean => views.has(type);

/** Views drawn without the surrounding panel. */
export const BARE_VIEWS: ReadonlySet<string> = new Set(['info', 'questions']);
